/*
 * Keeps the three settings for how politely the joins load from each site, shows them in a modal
 * dialog, and reports the size of the kept pages with a button that clears them. The static
 * readers give the joins the same clamped values the dialog starts from. accept writes the
 * controls back as text under the same keys, and only then closes. Cancel writes nothing.
 * Forgetting the kept pages clears the books folder's cache and then refreshes the size label.
 */
#include "app/loadingdialog.h"

#include "join/bookcache.h"
#include "join/joinrun.h"
#include "platform/failure.h"
#include "platform/messageboxes.h"
#include "platform/settingsstore.h"
#include "product/product.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString perHostKey = QStringLiteral("PagesAtOnceFromOneSite");
const QString waitKey = QStringLiteral("PauseBetweenRequests");
const QString robotsKey = QStringLiteral("HeedRobotsTxt");

} // namespace

// A missing value reads as the default's own text. Text that is not a whole number falls back to
// JoinOptions' default. A number is clamped to the spin box's range, so a stored "40" reads as 16
// and "0" as 1.
int LoadingDialog::perHost(SettingsStore& settings)
{
    bool ok = false;
    const int value =
        settings.value(Product::settingsSection(), perHostKey, QString::number(JoinOptions().perHost)).toInt(&ok);
    return ok ? std::clamp(value, 1, 16) : JoinOptions().perHost;
}

double LoadingDialog::hostWaitSeconds(SettingsStore& settings)
{
    // Kept with a decimal point whatever the locale.
    bool ok = false;
    const double value = settings.value(Product::settingsSection(), waitKey, QStringLiteral("0")).toDouble(&ok);
    // Clamped to the spin box's 0 to 3600; text that does not parse gives 0, meaning no pause.
    return ok ? std::clamp(value, 0.0, 3600.0) : 0.0;
}

bool LoadingDialog::robots(SettingsStore& settings)
{
    // Only the exact text "1" turns this on; a missing value or any other text reads as off.
    return settings.value(Product::settingsSection(), robotsKey, QStringLiteral("0")) == u'1';
}

LoadingDialog::LoadingDialog(SettingsStore& settings, MessageBoxes& boxes, QString booksFolder, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_boxes(boxes), m_booksFolder(std::move(booksFolder))
{
    setObjectName(QStringLiteral("loadingDialog"));
    setWindowTitle(QStringLiteral("Loading"));
    m_perHost = new QSpinBox(this);
    m_perHost->setObjectName(QStringLiteral("perHost"));
    m_perHost->setRange(1, 16);
    // The box starts from the clamped reading, so an out-of-range stored value shows clamped and
    // is written back clamped on OK.
    m_perHost->setValue(perHost(settings));
    m_wait = new QDoubleSpinBox(this);
    m_wait->setObjectName(QStringLiteral("hostWait"));
    m_wait->setRange(0, 3600);
    m_wait->setDecimals(1);
    m_wait->setSingleStep(0.5);
    m_wait->setSuffix(QStringLiteral(" s"));
    m_wait->setValue(hostWaitSeconds(settings));
    m_robots = new QCheckBox(QStringLiteral("Pause as long as each site's robots.txt asks"), this);
    m_robots->setObjectName(QStringLiteral("robots"));
    m_robots->setChecked(robots(settings));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Pages loading at once from one site:"), m_perHost);
    form->addRow(QStringLiteral("Pause between two requests to a site:"), m_wait);
    form->addRow(m_robots);

    m_kept = new QLabel(this);
    auto* forget = new QPushButton(QStringLiteral("Forget Kept Pages"), this);
    forget->setObjectName(QStringLiteral("forgetKeptPages"));
    forget->setToolTip(QStringLiteral("The pages each join keeps to resume a stopped join and to update its file"));
    connect(forget, &QPushButton::clicked, this, &LoadingDialog::forgetKeptPages);
    auto* keptRow = new QHBoxLayout;
    keptRow->addWidget(m_kept, 1);
    keptRow->addWidget(forget);
    // The size is read once here and again only after forgetting, so the label does not follow
    // changes made while the dialog is open.
    showKeptSize();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(keptRow);
    layout->addWidget(buttons);
}

void LoadingDialog::accept()
{
    m_settings.setValue(Product::settingsSection(), perHostKey, QString::number(m_perHost->value()));
    // QString::number ignores the locale and writes a dot, matching how hostWaitSeconds parses it;
    // for example 2.5 is stored as "2.5".
    m_settings.setValue(Product::settingsSection(), waitKey, QString::number(m_wait->value(), 'g', 6));
    m_settings.setValue(Product::settingsSection(), robotsKey, m_robots->isChecked() ? QStringLiteral("1")
                                                                                     : QStringLiteral("0"));
    // The settings are written before the dialog closes, so a caller reading them after exec
    // returns sees the new values.
    QDialog::accept();
}

void LoadingDialog::showKeptSize()
{
    // Bytes are divided by a million and shown with one decimal in the user's locale; for example
    // 12,345,678 bytes shows as 12.3 MB.
    m_kept->setText(QStringLiteral("Pages kept to resume and update: %1 MB")
                        .arg(QLocale().toString(double(BookCache::size(m_booksFolder)) / 1e6, 'f', 1)));
}

void LoadingDialog::forgetKeptPages()
{
    try {
        BookCache::clear(m_booksFolder);
    } catch (const Failure& failure) {
        // Only a Failure is caught and shown as a warning; any other exception leaves this method.
        m_boxes.show(failure.description(), MessageIcon::Exclamation);
    }
    // Runs whether or not clearing succeeded, so the label shows what is left.
    showKeptSize();
}

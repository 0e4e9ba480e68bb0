/*
 * Stands in for the application's message and input boxes in tests. Each message box is recorded
 * before any hook runs, and questions and input boxes take their answers from the front of their
 * queues, failing the test when a queue is empty.
 */
#include "support/scriptedboxes.h"

#include "product/product.h"

#include <QTest>

void ScriptedMessageBoxes::show(const QString& text, MessageIcon icon, const QString& caption)
{
    shown.append({text, icon, caption.isEmpty() ? Product::title() : caption});
    if (whileShown)
        whileShown(shown.last());
}

bool ScriptedMessageBoxes::ask(const QString& question, const QString& caption)
{
    // A question is recorded like any other box, with no icon, so whileShown sees it before its
    // answer is taken.
    show(question, MessageIcon::None, caption);
    if (answers.isEmpty()) {
        QTest::qFail("A question was asked that the test did not expect", __FILE__, __LINE__);
        return false;
    }
    return answers.takeFirst();
}

QStringList ScriptedMessageBoxes::texts() const
{
    QStringList result;
    for (const Shown& box : shown)
        result.append(box.text);
    return result;
}

int ScriptedInputBoxes::choose(const QString& prompt, const QStringList&)
{
    prompts.append(prompt);
    // An empty choice queue picks index 0 rather than failing the test.
    return choices.isEmpty() ? 0 : choices.takeFirst();
}

QString ScriptedInputBoxes::ask(const QString& prompt)
{
    prompts.append(prompt);
    if (answers.isEmpty()) {
        QTest::qFail("An input box was shown that the test did not expect", __FILE__, __LINE__);
        return {};
    }
    return answers.takeFirst();
}

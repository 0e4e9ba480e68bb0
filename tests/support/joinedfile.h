#pragma once

#include <QByteArray>

// What a joined file puts first in its head: its encoding, and the policy that runs none of its
// scripts.
inline const QByteArray joinedHead = QByteArrayLiteral(
    "<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; "
    "base-uri 'none'\">");

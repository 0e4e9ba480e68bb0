#pragma once

#include <QString>

// Makes the folder (and those above it) and makes it the user's alone, whatever the umask made of
// it. Throws Failure when it cannot.
void makePrivateFolder(const QString& folder);

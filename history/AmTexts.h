// The texts of the answering-machine configuration. Its terms are not among
// those the language database provides, so each shows its English text.
#pragma once

#include <QString>

QString AmText(const char* term);

#pragma once

#include <QString>

// The user-interface language: the English name of the system locale's language
// ("Russian", "English", ...). Computed once per process on first use (thread-safe)
// and constant afterwards; Russian texts are chosen when it equals "Russian".
namespace Language
{
const QString &interfaceLanguage();
bool isRussian();
}

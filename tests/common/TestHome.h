#pragma once
#include <string>

namespace brtest
{
// Points HOME at a new temporary folder (once per process) and returns it.
const std::string& InstallTemporaryHome();
// The temporary HOME installed by InstallTemporaryHome.
const std::string& TemporaryHome();
// Removes the temporary HOME folder and everything in it.
void RemoveTemporaryHome();
} // namespace brtest

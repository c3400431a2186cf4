#pragma once

#include <string>

// The folder that holds the operations' temporary archives ("ziptemp",
// "deziptemp"), ending in a separator. It is the folder of the running
// program's file when the user may create files there. Otherwise (the
// program is installed where its users cannot write, or its file name cannot
// be read) it is the user's own folder, created owner-only when missing:
// $XDG_CACHE_HOME/NOLVZip/ when that variable holds an absolute path, else
// $HOME/.cache/NOLVZip/ (POSIX); %LOCALAPPDATA%\NOLVZip\, else
// %TEMP%\NOLVZip\ (Windows). Decided anew at each call. Empty where neither
// can be had: the operations then fail at the step that needs it.
std::string ProgramFolder();

// The same for a program whose full file name is `moduleFileName`.
std::string ProgramFolderOf(const std::string &moduleFileName);

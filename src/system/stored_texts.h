// The program's fixed texts that are kept scrambled in the program image:
// the application title, start-up and driver messages, the command-line
// switches, the loader's general error, the process runner's start
// failure and the note on a file that could not be written. Each is used
// through DescrambleText, afresh every time.
#pragma once
#include "system/scrambled_text.h"

namespace setup::system {

// Application title (taskbar text; caption of the last-resort error box).
inline constexpr auto kApplicationTitle = Scrambled(L"Quorvix Setup");

// The two lines shown on a Windows outside the NT family.
inline constexpr auto kUnsupportedWindows1 = Scrambled(L"This version of Windows is not supported.");
inline constexpr auto kUnsupportedWindows2 =
    Scrambled(L"Quorvix requires Windows XP or a later Windows of the NT family.");

// Command-line switches, compared with the upper-cased parameter.
inline constexpr auto kAdminSwitch = Scrambled(L"/NOADMIN");  // no administrator question
inline constexpr auto kLogSwitch = Scrambled(L"/LOG");        // Windows Installer log file
inline constexpr auto kUpdateSwitch = Scrambled(L"/UPDATE");  // update run
inline constexpr auto kQuietSwitch = Scrambled(L"/QUIET");    // no window, no box; deployment exit codes
inline constexpr auto kHelpSwitch = Scrambled(L"/HELP");      // list the switches, install nothing
inline constexpr auto kShortHelpSwitch = Scrambled(L"/?");    // the same

// The help box: a first line, the switches one a line, a last line.
inline constexpr auto kHelpIntroduction = Scrambled(L"Quorvix Setup understands these switches:");
inline constexpr auto kHelpClosing = Scrambled(L"Other switches are ignored.");

// Message A: administrator rights are missing (A1 CR A2 CR CR A3 CR A4).
inline constexpr auto kNoAdmin1 = Scrambled(L"You are not logged on as an administrator.");
inline constexpr auto kNoAdmin2 = Scrambled(L"Installing Quorvix requires administrator rights.");
inline constexpr auto kNoAdmin3 = Scrambled(L"Without these rights, parts of the installation may fail.");
inline constexpr auto kNoAdmin4 =
    Scrambled(L"Please log on as an administrator or start the setup with \"Run as administrator\".");

// The question after message A: caption, and text Q1 CR CR Q2.
inline constexpr auto kNoAdminQuestionCaption = Scrambled(L"Administrator rights missing");
inline constexpr auto kNoAdminQuestion1 = Scrambled(L"The setup is running without administrator rights.");
inline constexpr auto kNoAdminQuestion2 = Scrambled(L"Do you want to continue the installation anyway?");

// Message B: the run ends after the question was not answered Yes
// (B1 CR B2 CR CR B3 CR B4).
inline constexpr auto kSetupCancelled1 = Scrambled(L"The installation has been cancelled.");
inline constexpr auto kSetupCancelled2 = Scrambled(L"No changes have been made to your computer.");
inline constexpr auto kSetupCancelled3 = Scrambled(L"To install Quorvix, log on as an administrator");
inline constexpr auto kSetupCancelled4 = Scrambled(L"and start the setup again.");

// The loader's message for every failure other than checksum and decryption.
inline constexpr auto kPackageUnreadable =
    Scrambled(L"The setup file is damaged or incomplete. Please download the setup again.");

// The process runner's message when a program cannot be started; the
// command follows directly.
inline constexpr auto kCannotStartProgram = Scrambled(L"The following program could not be started: ");

// Told after the failure text when the disk filled: the file, a colon and
// the system's reason follow.
inline constexpr auto kCannotWriteFile = Scrambled(L"The setup could not write the file ");

// Shown when the setup finds a debugger attached to its process.
inline constexpr auto kDebuggerDetected = Scrambled(L"The setup cannot run while a debugger is attached.");

}  // namespace setup::system

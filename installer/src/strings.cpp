/*
 * Holds every user-visible text of the installer in one table keyed by number, with lookup and
 * placeholder filling on top of it. Str returns the text for an id, and Fmt copies that text and
 * replaces its "|1" and "|2" markers with the given values. Other files use these ids directly:
 * WriteProductSettings notes 2009, and RouterCheckMessage yields ids from 3210 to 3213.
 */
#include "installer/strings.h"

#include <map>

namespace installer {

namespace {

// The table is a function-local static, built once on first use; C++ makes that first
// initialization thread-safe. Every lookup then reads the same map.
const std::map<int, std::string>& Table() {
  // Ids are not contiguous, and an id that is not listed yields an empty text from Str. Texts may
  // hold "|1" and "|2" markers that only Fmt fills. The "&" in button labels is kept as written.
  static const std::map<int, std::string> table = {
      {1, "|1 Setup"},
      {100, "Click this button to install |1 into the destination directory."},
      {101, "Install |1 now."},
      {200, "Welcome to the |1 installation program."},
      {300, "Please enter the destination directory:"},
      {301, "Please enter the query files directory:"},
      {302, "The destination directory:"},
      {303, "does not exist.  Do you want the directory to be created?"},
      {304, "Directories:"},
      {305, "Drives:"},
      {400, "There is not enough disk space to install |1."},
      {401, "Setup cannot create the log file |1."},
      {403, "The source file |1 could not be found."},
      {404, "The source file |1 could not be read."},
      {405, "The destination file |1 cannot be written."},
      {406, "The source file |1 is a link that leads out of the installation source; it is not copied."},
      {407, "The destination |1 is a link, or lies in a folder that leads elsewhere through a link; nothing is "
            "written there."},
      {411, "Are you sure you want to Exit?"},
      {412, "|1 Setup was interrupted before your new software was fully installed."},
      {413, "You can run |1 Setup in its entirety at a later time to complete the installation."},
      {414, "Setup needs the files of |1 to continue."},
      {417, "|1 Setup was completed successfully."},
      {418, "|1 Setup was not completed successfully."},
      {419, "The program item |1 could not be created."},
      {420, "The program folder |1 could not be created."},
      {426, "Section:  "},
      {427, "Invalid line in setup information file!"},
      {428, "The path you entered is not valid:"},
      {429, "Please enter a complete path beginning with '/', of at most 240 characters."},
      {430, "The directory |1 could not be created."},
      {431, "The directory |1 cannot be written to. Please choose another directory."},
      {432, "The file |1 is write-protected."},
      {433, "The file |1 is in use."},
      {434, "There is not enough disk space to copy |1."},
      {435, "Access to |1 was denied."},
      {436, "A sharing violation occurred while copying |1."},
      {437, "There is not enough memory to copy |1."},
      {438, "The temporary copy of |1 could not be written."},
      {439, "The old file |1 could not be deleted."},
      {440, "The new file |1 could not be renamed into place."},
      {441, "The source file |1 could not be read."},
      {442, "The file currently on disk, |1, could not be read."},
      {443, "The file |1 could not be created."},
      {444, "An error occurred while copying |1."},
      {445, "The source file |1 could not be found."},
      {446,
       "If you ignore a copy error, the file will not be copied.  The application may not function properly as a "
       "result.  Do you want to ignore the error?"},
      {447, "|1 could not be registered."},
      {448, "The registration file |1 could not be read."},
      {500, "Copying files, please wait..."},
      {501, "Checking disk space..."},
      {502, "Creating program items..."},
      {503, "Registering |1..."},
      {504, "Removing |1..."},
      {506, "The SETUP.LST file is corrupt or could not be found."},
      {507, "An unexpected setup error has occurred!"},
      {508, "|1 was removed."},
      {509, "The installation log is damaged: an action was neither committed nor aborted."},
      {510, "Some files could not be removed."},
      {511, "The installation log |1 could not be read."},
      {512, "Do you want to remove |1 and all of its components?"},
      {600, "Destination file:"},
      {701, "Norvane Directory:"},
      {702, "&Change Directory"},
      {703, "E&xit Setup"},
      {704, "OK"},
      {705, "Cancel"},
      {706, "Change &Drive"},
      {707, "&Install Now"},
      {708, "Drive"},
      {709, "Space Required"},
      {710, "Space Available"},
      {711, "Space Needed"},
      {712, "Begin the installation by clicking the button below."},
      {713, "There is not enough disk space on the drives below. You can install anyway, choose another drive, or exit."},
      {714, "Change Destination Directory"},
      {715, "Change Query Files Directory"},
      {716, "Copying files"},
      {717, "Setup is updating your system. Please wait."},
      {718,
       "Setup cannot install system files or update shared files if they are in use. Before proceeding, we "
       "recommend that you close any applications you may be running."},
      {900, "|1 is a remote component; remote registration is not available on this system."},
      {2000, "File currently on disk was already up to date"},
      {2001, "File was not found or was an older version -- new file copied"},
      {2002, "File copied over a newer file on the user's request"},
      {2003, "Shared file count is |1"},
      {2004, "Folder created"},
      {2005, "Registry key created"},
      {2006, "Registry value written"},
      {2007, "Program item created"},
      {2008, "Program folder created"},
      {2009, "Settings key written"},
      {2010, "Registered"},
      {2011, "The user chose |1 after a copy error"},
      {2012, "File not copied"},
      {2013, "Installation aborted"},
      {2014, "Installation completed"},
      {2015, "Installation incomplete: the transfer interface was not installed"},
      {2100, "Abort"},
      {2101, "Retry"},
      {2102, "Ignore"},
      {2103, "Yes"},
      {2104, "No"},
      {2105, "OK"},
      {2106, "Cancel"},
      {2107, "Exit"},
      {2200, "|1 could not be loaded, so it was not registered."},
      {2201, "|1 has no registration entry point."},
      {2202, "The registration entry point of |1 reported a failure."},
      {2203, "|1 /REGSERVER could not be started."},
      {2204, "|1 /REGSERVER reported a failure."},
      {2205, "The registration file |1 has a line that could not be read: |2"},
      {2206, "The registry could not be written while registering |1."},
      {2207, "Do you want to continue the installation without registering |1?"},
      {2208, "|1 was registered."},
      {3000, "Query files directory:"},
      {3100, "Installation options:"},
      {3101, "Full product"},
      {3102, "Basic user"},
      {3200, "Norvane v2.1 Excel 97"},
      {3201, "Norvane 32"},
      {3202, "Norvane Online Help"},
      {3203, "Updating Norvane configuration..."},
      {3204, "Updating transfer interface. Please wait."},
      {3205, "Norvane Spreadsheet"},
      {3206, "The transfer interface was not installed: the programs cannot reach a host. Install the router, "
             "then run this setup again."},
      {3210, "Cannot open registry to retrieve Router configuration."},
      {3211, "Cannot find APPC product provider router's information."},
      {3212, "Cannot find Q32APPC.DLL version informations."},
      {3213, "An internal error has occured. Transfer interface will not be updated."},
  };
  // The reference stays valid for the whole program because the map is never changed after it is
  // built.
  return table;
}

// Replaces every occurrence of `marker`, scanning from left to right.
void ReplaceAll(std::string* text, const std::string& marker, const std::string& value) {
  // The search resumes just after the inserted value, so a value that itself contains the marker
  // is not expanded again. For example, marker "|1" with value "|1|1" turns "a|1" into "a|1|1" and
  // stops. An empty value resumes at the same position, which is correct because the marker has
  // been cut out.
  for (auto at = text->find(marker); at != std::string::npos; at = text->find(marker, at + value.size())) {
    text->replace(at, marker.size(), value);
  }
}

}  // namespace

const std::string& Str(int id) {
  // A shared empty string, so unknown ids can still be returned by reference without a temporary.
  static const std::string empty;
  const auto found = Table().find(id);
  // Both lookups use the same static table, so comparing with its end() is valid.
  return found == Table().end() ? empty : found->second;
}

std::string Fmt(int id, const std::string& first, const std::string& second) {
  // Copies the text so the shared table entry is never changed.
  std::string text = Str(id);
  // "|1" is filled first, so any "|2" inside `first` is then filled with `second`. For example,
  // Fmt(2205, "a|2", "b") puts "b" in both places. An unknown id gives an empty result whatever
  // the arguments are.
  ReplaceAll(&text, "|1", first);
  // A text without "|2", such as most of the table, is left as it is by this call, and `second` is
  // ignored.
  ReplaceAll(&text, "|2", second);
  return text;
}

}  // namespace installer

#pragma once
// The emulator's list of installed applications (UserData\Gadget\apps.json):
// a JSON array of one object per application. Platform-free.
#include <string>

namespace applist {

struct AppEntry {
    std::string package, activity;  // the pair the launcher starts
    std::string name;               // label shown to the user
    std::string img;                // icon file name under Library\Icons
    std::string version, versionName;
};

// The list text with the entry of e.package added, or replacing every earlier
// entry of that package in place of the first one; other entries are kept as
// they were. The entry reads exactly
//   "package": "PKG", "appstore": "no", "activity": "ACT"
// in its middle, which is what callers search the file for. Empty or blank text
// counts as an empty list. False (and `error`) when the text is not a JSON array.
bool UpsertApp(const std::string& listText, const AppEntry& e, std::string& newText, std::string& error);

// The entry's JSON object as it is written into the list, and back; false when
// the text is not such an object.
std::string EntryText(const AppEntry& e);
bool EntryFromText(const std::string& text, AppEntry& e);

// The "name" of the first entry for `package`; empty when none (or the text is
// not a list).
std::string FindAppName(const std::string& listText, const std::string& package);

}  // namespace applist

/*
 * Keeps one table of string lists by key path for the whole process, each access under its mutex,
 * and converts between visibility codes and separate name and value switches.
 */
#include "dovrin/LDUtil.h"

#include <map>
#include <mutex>

#include "dovrin/LDProperty.h"

namespace {

struct GlobalData {
  std::mutex mutex;
  // The transparent comparison lets a lookup use a string_view without building a std::string key.
  std::map<std::string, std::vector<std::string>, std::less<>> entries;
};

GlobalData& globalData() {
  // Made on first use, which the language guards against threads arriving together.
  static GlobalData data;
  return data;
}

}  // namespace

void LDUtil::setGlobalData(const char* keyPath, const std::vector<std::string>& entries) {
  if (keyPath == nullptr) return;
  GlobalData& data = globalData();
  std::lock_guard<std::mutex> lock(data.mutex);
  // An empty list removes its key, so a key that is found has at least one entry.
  if (entries.empty()) {
    data.entries.erase(keyPath);
  } else {
    data.entries[keyPath] = entries;
  }
}

void LDUtil::clearGlobalData() {
  GlobalData& data = globalData();
  std::lock_guard<std::mutex> lock(data.mutex);
  data.entries.clear();
}

bool LDUtil::getFromGlobalData(LBListString* out, const char* keyPath, bool) {
  if (out == nullptr || keyPath == nullptr) return false;
  GlobalData& data = globalData();
  std::lock_guard<std::mutex> lock(data.mutex);
  auto found = data.entries.find(std::string_view(keyPath));
  // An unknown key leaves the output list untouched.
  if (found == data.entries.end()) return false;
  for (const std::string& entry : found->second) out->add(new LBString(entry));
  return true;
}

void LDUtil::getNameValueCssFromVisibility(int visibility, int& nameCode, int& valueCode, int) {
  switch (visibility) {
    case LDPropVisibility::kHidden:
      nameCode = 0;
      valueCode = 0;
      break;
    case LDPropVisibility::kValueOnly:
      nameCode = 0;
      valueCode = 1;
      break;
    case LDPropVisibility::kNameOnly:
      nameCode = 1;
      valueCode = 0;
      break;
    // Every value not listed above shows both, name-and-value as well as unknown codes.
    default:
      nameCode = 1;
      valueCode = 1;
      break;
  }
}

// The reverse of the switch above: name shown without value gives kNameOnly, which maps back to 1
// and 0.
int LDUtil::getVisibilityFromNameValueCss(bool nameShown, bool valueShown) {
  if (nameShown) return valueShown ? LDPropVisibility::kNameAndValue : LDPropVisibility::kNameOnly;
  return valueShown ? LDPropVisibility::kValueOnly : LDPropVisibility::kHidden;
}

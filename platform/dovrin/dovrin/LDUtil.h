#pragma once
#include <string>
#include <vector>

#include "arvel/LBCollections.h"
#include "dovrin/DovrinExport.h"

// Data that the host configures, and conversions shared by the readers and writers.
class DOVRIN_API LDUtil {
 public:
  // Sets (replaces) the entries configured under a key path such as
  // "PropertyFile/UIConventions/EmptyProperty"; an empty list removes the key.
  static void setGlobalData(const char* keyPath, const std::vector<std::string>& entries);
  static void clearGlobalData();
  // Appends new strings for the entries configured under the key path to `out` (which should own
  // its entries); false when nothing is configured there. `inherited` is accepted for callers.
  static bool getFromGlobalData(LBListString* out, const char* keyPath, bool inherited);

  // The name-display and value-display codes of a property row for a visibility of
  // LDPropVisibility: the name code is 1 when the name is shown (kNameOnly, kNameAndValue), the
  // value code 1 when the value is shown (kValueOnly, kNameAndValue), each 0 otherwise. An unknown
  // visibility shows both. `domain` 0 is the CSS domain, the only one.
  static void getNameValueCssFromVisibility(int visibility, int& nameCode, int& valueCode, int domain);
  // The inverse: the visibility that shows the name and the value as given.
  static int getVisibilityFromNameValueCss(bool nameShown, bool valueShown);
};

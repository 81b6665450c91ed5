#pragma once
#include <unistd.h>

#include <string>

// A prefix for running the tool under which file modes hold for the superuser too: the tool keeps its user
// but loses the capabilities that pass over them (running it as another user would also lock it
// out of a build tree in a private folder).
inline std::string withoutPrivileges() {
  return geteuid() == 0 ? "setpriv --inh-caps=-all --bounding-set=-all " : "";
}

#pragma once
#include <gtest/gtest.h>

#include <string>

#include "arvel/LBString.h"

// The class identity every exported class answers: one shared name string for all its objects,
// isKindOf true for exactly that name and for what its bases accept.
inline void expectClassIdentity(const LBObject& one, const LBObject& two, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(one.getClassName(), two.getClassName());
  EXPECT_EQ(one.getClassName()->str(), name);
  EXPECT_TRUE(one.isKindOf(name));
  EXPECT_TRUE(one.isKindOf("LBObject"));
  EXPECT_FALSE(one.isKindOf("LACss"));
  EXPECT_FALSE(one.isKindOf(std::string(name).append("X").c_str()));
}

template <class Record>
void expectClassIdentity(const char* name) {
  Record one, two;
  expectClassIdentity(one, two, name);
}

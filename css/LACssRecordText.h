#pragma once
// One-line descriptions of the reader's records, member by member, for listings and tests. Texts are
// double-quoted with C escapes for quotes, backslashes and control bytes; reals are written in their
// shortest exact form.
#include <string>
#include <string_view>

#include "LACssRecords.h"
#include "QuillmarkExport.h"

QUILLMARK_API std::string LACssRecordText(const LACssThinLine& line);
QUILLMARK_API std::string LACssRecordText(const LACssThickLine& line);
QUILLMARK_API std::string LACssRecordText(const LACssArc& arc);
QUILLMARK_API std::string LACssRecordText(const LACssText& text);
QUILLMARK_API std::string LACssRecordText(const LACssImage& image);
QUILLMARK_API std::string LACssRecordText(const LACssConnection& connection);
QUILLMARK_API std::string LACssRecordText(const LACssBodyProp& property);
QUILLMARK_API std::string LACssRecordText(const LACssPinProp& property);
QUILLMARK_API std::string LACssRecordText(const LACssBubbleGroup& group);

// A text in double quotes with C escapes.
QUILLMARK_API std::string LACssQuoted(std::string_view text);

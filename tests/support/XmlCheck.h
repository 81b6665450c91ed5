#pragma once
#include <expat.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "arvel/LBCollections.h"

// Parses a document with libexpat and answers "" when it is well-formed, otherwise
// "line:column: message". Tests check every writer's output with it.
inline std::string xmlProblem(std::string_view document) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  std::string problem;
  if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_ERROR) {
    problem = std::to_string(XML_GetCurrentLineNumber(parser)) + ":" +
              std::to_string(XML_GetCurrentColumnNumber(parser)) + ": " +
              XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  return problem;
}

// The lines of a writer's output list joined by line feeds, as a host saves them.
inline std::string joinedLines(LBListString& lines) {
  std::string text;
  for (int i = 0; i < lines.getSize(); ++i) {
    text += lines.getStringAt(i)->getBuffer();
    text += '\n';
  }
  return text;
}

// The character data of every element named `element`, in document order.
inline std::vector<std::string> textsOf(const std::string& document, const std::string& element) {
  struct State {
    std::string wanted;
    int depth = 0;
    std::vector<std::string> texts;
  } state{element, 0, {}};
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char**) {
        auto* s = static_cast<State*>(data);
        if (s->depth > 0 || s->wanted == name) {
          if (s->depth++ == 0) s->texts.emplace_back();
        }
      },
      [](void* data, const XML_Char*) {
        auto* s = static_cast<State*>(data);
        if (s->depth > 0) --s->depth;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto* s = static_cast<State*>(data);
    if (s->depth > 0) s->texts.back().append(text, static_cast<std::size_t>(length));
  });
  EXPECT_EQ(XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE), XML_STATUS_OK)
      << XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return state.texts;
}

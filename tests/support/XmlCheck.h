#pragma once
#include <expat.h>

#include <string>
#include <string_view>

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

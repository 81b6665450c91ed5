#include "arvel/LBXmlParser.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mfc/CMemFile.h"

namespace {

// The input goes to libexpat in pieces of this size.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // The white space of XML: blank, tab, line feed, carriage return.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Removes the XML white space at both ends in place.
void trimInPlace(std::string& text) {
  const std::string_view kept = trimmed(text);
  if (kept.size() == text.size()) return;
  const std::size_t begin = static_cast<std::size_t>(kept.data() - text.data());
  text.erase(begin + kept.size());
  text.erase(0, begin);
}

}  // namespace

// The state of one read: the libexpat parser and the element whose start is not yet reported.
struct LBXmlParser::Session {
  LBXmlParser& owner;
  XML_Parser parser;
  bool pending = false;  // an element has started and its start is not reported yet
  std::string pendingName;
  std::string pendingText;
  std::vector<std::pair<std::string, std::string>> pendingAttributes;
  int entityDeclarations = 0;
  bool tooManyEntities = false;
  bool outOfMemory = false;
  LBString name;
  LBString value;

  Session(LBXmlParser& owner, XML_Parser parser) : owner(owner), parser(parser) {}

  static Session& of(void* data) { return *static_cast<Session*>(data); }

  // Runs a callback's work; running out of memory stops the parse rather than unwinding through
  // libexpat.
  template <class Work>
  void guarded(Work&& work) {
    try {
      work();
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      XML_StopParser(parser, XML_FALSE);
    }
  }

  void reportPendingStart() {
    if (!pending) return;
    pending = false;
    name.str().swap(pendingName);  // the next start reuses the buffers
    value.str().swap(pendingText);
    trimInPlace(value.str());
    owner.processElementStart(&name, &value);
    for (const auto& [attributeName, attributeValue] : pendingAttributes) {
      name.assign(attributeName);
      value.assign(attributeValue);
      owner.processAttribute(&name, &value);
    }
  }

  void notifyExternal(const XML_Char* publicId, const XML_Char* systemId) {
    name.assign(publicId != nullptr ? std::string_view(publicId) : std::string_view());
    value.assign(systemId != nullptr ? std::string_view(systemId) : std::string_view());
    owner.setEntityResolverLocation(&name, &value);
  }

  static void onStart(void* data, const XML_Char* element, const XML_Char** attributes) {
    Session& s = of(data);
    s.guarded([&] {
      s.reportPendingStart();
      s.pending = true;
      s.pendingName.assign(element);
      s.pendingText.clear();
      s.pendingAttributes.clear();
      for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
        s.pendingAttributes.emplace_back(a[0], a[1]);
    });
  }

  static void onEnd(void* data, const XML_Char* element) {
    Session& s = of(data);
    s.guarded([&] {
      s.reportPendingStart();
      s.name.assign(std::string_view(element));
      s.owner.processElementEnd(&s.name);
    });
  }

  // Only the text before an element's first child is kept; later character data is dropped here.
  static void onText(void* data, const XML_Char* text, int length) {
    Session& s = of(data);
    if (s.pending) s.guarded([&] { s.pendingText.append(text, static_cast<std::size_t>(length)); });
  }

  static void onDoctype(void* data, const XML_Char*, const XML_Char* systemId, const XML_Char* publicId,
                        int) {
    Session& s = of(data);
    if (systemId != nullptr || publicId != nullptr) s.guarded([&] { s.notifyExternal(publicId, systemId); });
  }

  static void onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
    Session& s = of(data);
    if (++s.entityDeclarations > kMaxEntityDeclarations) {
      s.tooManyEntities = true;
      XML_StopParser(s.parser, XML_FALSE);
    }
  }

  // The entity is not loaded: a reference to it reads as nothing.
  static int onExternalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char* systemId,
                              const XML_Char* publicId) {
    Session& s = of(XML_GetUserData(parser));
    s.guarded([&] { s.notifyExternal(publicId, systemId); });
    return XML_STATUS_OK;
  }

  void setUp() {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetEntityDeclHandler(parser, onEntityDeclaration);
    XML_SetExternalEntityRefHandler(parser, onExternalEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  // Bytes in memory go to libexpat in pieces, so that its copy of the input stays one piece long.
  void parse(std::string_view bytes) {
    bool ok = true;
    do {
      std::size_t size = std::min(bytes.size(), kPiece);
      bool last = size == bytes.size();
      ok = XML_Parse(parser, bytes.data(), static_cast<int>(size), last ? XML_TRUE : XML_FALSE) ==
           XML_STATUS_OK;
      bytes.remove_prefix(size);
    } while (ok && !bytes.empty());
    if (!ok) noteError();
  }

  // A file is read block by block into libexpat's own buffer: the document is never held whole.
  // Returns false, with `failure` set, when a read fails; what was reported before it stays.
  bool parseFile(const LBInputFile& file, std::string& failure) {
    for (std::uint64_t offset = 0;;) {
      void* buffer = XML_GetBuffer(parser, static_cast<int>(kPiece));
      if (buffer == nullptr) {
        // libexpat could not grow its buffer, or the parse had already stopped.
        if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) outOfMemory = true;
        noteError();
        return true;
      }
      const long n = file.read(buffer, kPiece, offset);
      if (n < 0) {
        failure = std::strerror(errno);
        return false;
      }
      if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
        noteError();
        return true;
      }
      if (n == 0) return true;
      offset += static_cast<std::uint64_t>(n);
    }
  }

  void noteError() {
    owner.error_ = outOfMemory       ? "not enough memory"
                   : tooManyEntities ? "too many entity declarations"
                                     : XML_ErrorString(XML_GetErrorCode(parser));
    owner.errorLine_ = static_cast<int>(XML_GetCurrentLineNumber(parser));
    owner.errorColumn_ = static_cast<int>(XML_GetCurrentColumnNumber(parser)) + 1;
  }
};

LB_DEFINE_CLASS_NAME(LBXmlParser, LBParser)

LBXmlParser::LBXmlParser(LBString* path) : path_(path != nullptr ? *path : LBString()) {}
LBXmlParser::LBXmlParser(CMemFile* file) : memFile_(file) {}
LBXmlParser::~LBXmlParser() = default;

LBStatus* LBXmlParser::init(LBStatus* status) {
  readFailure_.empty();
  error_.empty();
  errorLine_ = errorColumn_ = 0;
  return status;
}

LBStatus* LBXmlParser::read(LBStatus* status) {
  LBInputFile file;
  if (memFile_ == nullptr) {
    file = openInput(path_);
    if (!file.isOpen()) {
      readFailure_.assign(file.failure());
      return status;
    }
  }
  // Without an encoding argument libexpat detects UTF-8, UTF-16 and the declared encoding itself.
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    readFailure_ = "out of memory";
    return status;
  }
  Session session(*this, parser);
  session_ = &session;
  session.setUp();
  if (!file.isOpen()) {
    session.parse(memFile_->GetBytes());
  } else {
    std::string failure;
    if (!session.parseFile(file, failure)) readFailure_.assign(failure);
  }
  session_ = nullptr;
  XML_ParserFree(parser);
  return status;
}

int LBXmlParser::getCurrentLine() const {
  return session_ != nullptr ? static_cast<int>(XML_GetCurrentLineNumber(session_->parser)) : 0;
}

void LBXmlParser::processElementStart(LBString*, LBString*) {}
void LBXmlParser::processAttribute(LBString*, LBString*) {}
void LBXmlParser::processElementEnd(LBString*) {}
void LBXmlParser::setEntityResolverLocation(LBString*, LBString*) {}

/*
 * Stores pin shapes in a hash map keyed by the lower-cased name; add and find fold names through
 * the same helper, so both meet on one key, and the map owns the shapes.
 */
#include "LAPinShapeCatalogue.h"

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

LAPinShapeCatalogue::LAPinShapeCatalogue() = default;
LAPinShapeCatalogue::LAPinShapeCatalogue(LAPinShapeCatalogue&&) noexcept = default;
LAPinShapeCatalogue& LAPinShapeCatalogue::operator=(LAPinShapeCatalogue&&) noexcept = default;
LAPinShapeCatalogue::~LAPinShapeCatalogue() = default;

bool LAPinShapeCatalogue::add(std::unique_ptr<LDPinShape> shape) {
  if (shape == nullptr || shape->getName().isEmpty()) return false;
  std::string key = lowerCase(shape->getName().view());
  // When the key is taken, try_emplace leaves shape unmoved, and it dies with the parameter.
  return shapes_.try_emplace(std::move(key), std::move(shape)).second;
}

LDPinShape* LAPinShapeCatalogue::find(std::string_view name) const {
  const auto found = shapes_.find(lowerCase(name));
  return found != shapes_.end() ? found->second.get() : nullptr;
}

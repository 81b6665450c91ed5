#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "QuillmarkExport.h"
#include "dovrin/LDPinShape.h"

// Pin shapes by name, such as the shapes of a folder of pin-shape templates, for the SVG writer to
// draw pins with: a pin is drawn with the shape its display's pin shape names. Names compare
// ignoring ASCII letter case, as the standard shape names do.
class QUILLMARK_API LAPinShapeCatalogue {
 public:
  LAPinShapeCatalogue();
  LAPinShapeCatalogue(LAPinShapeCatalogue&&) noexcept;
  LAPinShapeCatalogue& operator=(LAPinShapeCatalogue&&) noexcept;
  LAPinShapeCatalogue(const LAPinShapeCatalogue&) = delete;
  LAPinShapeCatalogue& operator=(const LAPinShapeCatalogue&) = delete;
  ~LAPinShapeCatalogue();

  // Takes the shape over under its name. A shape without a name, or of a name held already (the
  // first shape of a name is kept), is refused: false, and the shape is deleted.
  bool add(std::unique_ptr<LDPinShape> shape);
  // The shape of the name, or null. Drawing only reads the shapes, so writers on several threads
  // may share one catalogue while nothing is added to it.
  LDPinShape* find(std::string_view name) const;
  std::size_t size() const { return shapes_.size(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<LDPinShape>> shapes_;  // by lower-case name
};

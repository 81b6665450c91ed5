#pragma once
// What a pin shape holds, as text, one line per value and per graphic: for listings and tests.
// Texts are double-quoted with C escapes, as LACssQuoted writes them.
#include <string>

#include "QuillmarkExport.h"

class LDPinShape;
class LBTreeNode;

// "type=…", "path=…", "name=…", the header values, "boundingBox=(x1,y1,x2,y2)", "graphics=N",
// then the lines of LAGraphicText for each graphic in order; every line ends in a line feed.
QUILLMARK_API std::string LAPinShapeText(LDPinShape& shape);
// One graphic: "line …", "arc …", "polygon …", "polyline …", "comment …", or its class name.
QUILLMARK_API std::string LAGraphicText(LBTreeNode& graphic);

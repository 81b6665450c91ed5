#pragma once
// The edges and arcs both symbol writers draw, whatever their output: each edge goes to a callback
// as (x1, y1, x2, y2); edges of no length are the callback's to drop.
#include "dovrin/dovrin.h"

namespace quillmark {

// The four edges of a rectangle: top, right, bottom, then left from its first corner down.
template <class DrawEdge>
void forEachRectangleEdge(const LDRectangle& r, DrawEdge drawEdge) {
  drawEdge(r.x1, r.y1, r.x2, r.y1);
  drawEdge(r.x2, r.y1, r.x2, r.y2);
  drawEdge(r.x2, r.y2, r.x1, r.y2);
  drawEdge(r.x1, r.y1, r.x1, r.y2);
}

// The edges between consecutive points, and with `closed` the edge from the first point to the last.
template <class DrawEdge>
void forEachPathEdge(LDPolygon& polygon, bool closed, DrawEdge drawEdge) {
  LBListOb* points = polygon.getPointList();
  points->initPosition(nullptr);
  auto* first = static_cast<LDPoint2D*>(points->getNext(nullptr));
  if (first == nullptr) return;
  LDPoint2D* previous = first;
  while (auto* point = static_cast<LDPoint2D*>(points->getNext(nullptr))) {
    // A repeated point gives an edge of no length; it still becomes the previous one.
    drawEdge(previous->getX(), previous->getY(), point->getX(), point->getY());
    previous = point;
  }
  if (closed) drawEdge(first->getX(), first->getY(), previous->getX(), previous->getY());
}

// An arc as the formats carry it: whole degrees, and a circle from 0 to 360 whatever its angles.
struct ArcValues {
  int cx = 0, cy = 0, radius = 0;
  int start = 0, stop = 0;
  LBColor* color = nullptr;
};

inline ArcValues arcValues(const LDArc& arc) {
  ArcValues values;
  int secondRadius = 0;
  double start = 0.0, stop = 0.0;
  LBLineStyle* style = nullptr;
  LBLineWidth* width = nullptr;
  arc.getArc(values.cx, values.cy, values.radius, secondRadius, start, stop, values.color, style, width);
  if (arc.isCircle()) {
    start = 0.0;
    stop = 360.0;
  }
  values.start = LDGraphic::round(start);
  values.stop = LDGraphic::round(stop);
  return values;
}

}  // namespace quillmark

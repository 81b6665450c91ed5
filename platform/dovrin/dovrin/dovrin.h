#pragma once
// Everything of the symbol data model.
#include "dovrin/LDDbObject.h"
#include "dovrin/LDDbObjectVisitor.h"
#include "dovrin/LDGraphics.h"
#include "dovrin/LDPinShape.h"
#include "dovrin/LDPort.h"
#include "dovrin/LDProperty.h"
#include "dovrin/LDSymbol.h"
#include "dovrin/LDSymbolTemplate.h"
#include "dovrin/LDTemplateObjectVisitor.h"
#include "dovrin/LDUtil.h"

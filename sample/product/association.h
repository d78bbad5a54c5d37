// The product stand-in's file association: projects ".pwproj" open in Plankwise.
#pragma once

#include "support/product_constants.h"

#include <string>

namespace vt::sample {

using product::ProjectClass;
using product::ProjectExtension;

bool RegisterAssociation(const std::wstring& program);
void RemoveAssociation();

} // namespace vt::sample

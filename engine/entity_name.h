// The name of a declaration of any kind.
#pragma once

#include <string_view>

namespace quarvel {

class TPHPEntity;

// An include's keyword as written; every other kind's Name.
std::string_view EntityName(const TPHPEntity& entity);

}  // namespace quarvel

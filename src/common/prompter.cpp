#include "common/prompter.h"

namespace chiplore {

Prompter::~Prompter() = default;

}  // namespace chiplore

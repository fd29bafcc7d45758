// CQController: a controller opened on a converter line.
#pragma once

#include "TxObject.h"

namespace telvex {

class CQController : public TxObject {
public:
    ~CQController() override = default;
};

} // namespace telvex

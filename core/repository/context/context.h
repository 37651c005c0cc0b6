// Generation contexts in one include: capture, editability, restore and
// working copies.
#pragma once

#include "core/repository/context/capture.h"
#include "core/repository/context/restore.h"

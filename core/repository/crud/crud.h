// Every read and edit of the setup tables, in one include.
#pragma once

#include "core/repository/crud/bulk.h"
#include "core/repository/crud/grid.h"
#include "core/repository/crud/planning.h"
#include "core/repository/crud/reads.h"
#include "core/repository/crud/resources.h"

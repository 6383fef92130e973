// The portal client and the local state it keeps.
#pragma once

#include "portal/klient.hpp"
#include "portal/pozvanky.hpp"
#include "portal/sit.hpp"
#include "portal/stav.hpp"
#include "portal/volani.hpp"
#include "portal/zaznamy.hpp"

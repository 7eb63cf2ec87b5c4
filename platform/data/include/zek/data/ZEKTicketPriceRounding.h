#pragma once
// The roundings of ticket prices live with the money type.
#include "zek/data/ZEKMoney.h"

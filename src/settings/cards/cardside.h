#pragma once

// Which side of the matrix a settings page or dialog works on: an input port
// (the "in-card" half of a port's card object) or an output port (the
// "out-card" half).
enum class CardSide { Input, Output };

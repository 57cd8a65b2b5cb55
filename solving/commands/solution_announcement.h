// What a screen reader says when a solve has written its solution into FeldX, without the focus
// moving there: each row's label and text as FeldX shows them for a small system, a summary for
// a large one, whose list would take minutes to hear.
//
//   FeldX rows X1 "3", X2 "-2", X3 "1", n = 3  -> "X1 3, X2 -2, X3 1"
//   n = 2000                                   -> "Lösung für 2000 Gleichungen berechnet"
#pragma once

#include <cstdint>
#include <string>

#include "solving/document/tables.h"

namespace gauss {

// Up to this many equations the solution is read out row by row.
constexpr std::int32_t SpokenSolutionRows = 10;

// For 1 <= n <= SpokenSolutionRows: "label text" of FeldX rows 1..n ([0, k] and [1, k]),
// joined by ", "; for a larger n: "Lösung für n Gleichungen berechnet"; for n < 1 the empty
// text (no solve writes a solution then).
std::string solutionAnnouncement(const TextTable& FeldX, std::int32_t n);

}  // namespace gauss

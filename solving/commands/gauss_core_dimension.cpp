#include "solving/commands/gauss_core.h"
#include "solving/document/state_lease.h"

namespace gauss {

void GaussCore::SpinEditNChange(Sender /*sender*/) {
  // N belongs to the state a long command holds (solving/document/state_lease.h).
  if (!StateLease::writesAllowed()) {
    return;
  }
  // An empty selector becomes "3"; that change runs this routine nested, to completion, and
  // this run then reads the same 3 and changes nothing more.
  if (SpinEditN.text().empty()) {
    SpinEditN.setText("3");
  }
  // N is assigned before the overflow check, so a failed run leaves N = 2147483647 and the
  // tables as they were.
  N = SpinEditN.value();
  const std::int32_t count = nPlusOne();
  FeldA.setColCount(count);
  FeldA.setRowCount(count);
  // Each header line is labelled 1..N in one run, whose cost does not grow with N: the
  // selector reads numbers up to 2147483646, and the tables follow them at once.
  FeldA.writeColumnLabels(N);
  FeldA.writeRowLabels(N);
  FeldX.setRowCount(count);
  FeldX.writeRowLabels(N);
  FeldB.setRowCount(count);
  FeldB.writeRowLabels(N);
}

void GaussCore::FormCreate(Sender /*sender*/) {
  SpinEditNChange(this);
}

}  // namespace gauss

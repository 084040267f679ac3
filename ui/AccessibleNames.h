#pragma once

class QWidget;

namespace pst {

// Gives the fields of a window the names a screen reader says: a label "fooLabel" is the
// buddy of the field "fooEdit", "fooCombo", "fooSpin", "fooList" or "fooAddress" beside it,
// and names it, after the title of the group that holds both ("IMSI MCC"). An address field
// names each of its four parts; a list without a label takes its group's title.
void NameFieldsByTheirLabels(QWidget& root);

}  // namespace pst

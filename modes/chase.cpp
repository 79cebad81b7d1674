#include "app/unit1.h"

void TForm1::Button3Click(TObject*) {}

// Push buttons. Performing a click from code runs exactly what a user's click runs.
#pragma once

#include <string>

#include "vcl/classes.h"

class TButton : public TComponent {
 public:
  using TComponent::TComponent;
  std::string Caption;
  int Left = 0, Top = 0, Width = 75, Height = 25;
  int TabOrder = 0;
  TNotifyEvent OnClick;
  void Click() {
    if (OnClick) OnClick(this);
  }
};

#pragma once

#include "toolkit/ControlArray.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"

#include <cstdint>

// The help screen: a drawing of the machine that switches to show its working
// area, and two paged picture guides, one for this program and one for the
// machine's touch panel.
class Form3 : public tk::Form {
    Q_OBJECT
  public:
    Form3();

    tk::Image *Image1 = nullptr;
    tk::Image *Image2 = nullptr;
    tk::Image *Image4 = nullptr;
    tk::ControlArray<tk::Image> Image3;
    tk::ControlArray<tk::Image> Image5;
    tk::Label *Label1 = nullptr;
    tk::Label *Label3 = nullptr;
    tk::Label *Label5 = nullptr;
    tk::ControlArray<tk::Label> Label2;
    tk::ControlArray<tk::Label> Label4;
    tk::TextBox *Text1 = nullptr;
    tk::Button *Command1 = nullptr;
    tk::ControlArray<tk::Button> Command2;

    void Command1_Click();
    void Command2_Click(std::int16_t Index);
    void Image1_Click();
    void Image2_Click();

  protected:
    void Form_Activate() override;

  private:
    void UpdateGuideCaptions();
    void ShowGuidePictures();
    void NameControls();
};

#include "main_dialog.h"

namespace wrapgenui {

MainDialog::MainDialog(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
MainDialog::~MainDialog() = default;
INT_PTR MainDialog::RunModal() { return 0; }
HWND MainDialog::CreateModeless() { return nullptr; }
void MainDialog::End(INT_PTR) {}

}  // namespace wrapgenui

// The window program: sets up Qt, builds the main window and runs the command loop until the
// window is closed.

#include <QApplication>

#include "app/app_state.h"
#include "app/commands.h"
#include "ui/application_setup.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lumaskop::prepare_application(app);

  lumaskop::AppState state;
  lumaskop::MainWindow window;
  window.show();
  return lumaskop::run_command_loop(state, window);
}

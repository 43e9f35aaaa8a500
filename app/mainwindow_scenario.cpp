#include "highlighter.h"
#include "mainwindow.h"
#include "scenariowindow.h"
#include "windowplacement.h"

// Made on first use and kept, so that the file and the last run stay for the next look.
void MainWindow::on_action_scenario_triggered()
{
    if (!scenarioWindow) {
        scenarioWindow = new ScenarioWindow(this);
        scenarioWindow->decorateDetail([](QTextDocument *document) { new Highlighter(document); });
    }
    WindowPlacement::placeOver(scenarioWindow, this);
    scenarioWindow->show();
    scenarioWindow->raise();
    scenarioWindow->activateWindow();
}

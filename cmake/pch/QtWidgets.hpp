// The Qt Gui set and the Qt Widgets headers the desktop layer reads most.
#pragma once
#include "QtGui.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

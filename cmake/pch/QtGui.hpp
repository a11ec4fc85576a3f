// The Qt Core set and the Qt Gui headers the drawing components read most.
#pragma once
#include "QtCore.hpp"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

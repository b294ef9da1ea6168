#pragma once

#include <map>
#include <string>
#include <vector>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include "client/shell/fleetview/PageDrawing.h"

// A paint device that keeps the texts drawn on it with their baselines and,
// for pages, the row and cell each text was drawn for.
class CRecordingDevice : public QPaintDevice, public CPageCellSink {
public:
    struct Text {
        double x;
        double y;
        std::string text;
        // The run's advance and its extent above and below the baseline.
        double width = 0;
        double ascent = 0;
        double descent = 0;
    };
    struct Cell {
        // What the page asked to show, and the lines it was drawn as.
        std::string text;
        std::vector<std::string> drawn;
    };

    CRecordingDevice(int width, int height) : m_width(width), m_height(height) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<Text>& Texts() const { return m_engine.texts; }
    const std::vector<std::vector<Cell>>& PageRows() const { return m_engine.rows; }
    // The page's rows as they show: each cell its drawn lines joined by a
    // blank; cells that draw nothing and rows left empty are left out.
    std::vector<std::vector<std::string>> ShownRows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (const auto& cells : m_engine.rows) {
            std::vector<std::string> row;
            for (const Cell& cell : cells) {
                std::string shown;
                for (const std::string& line : cell.drawn) {
                    shown += (shown.empty() ? "" : " ") + line;
                }
                if (!shown.empty()) {
                    row.push_back(shown);
                }
            }
            if (!row.empty()) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    void BeginPageRow() override { m_engine.rows.emplace_back(); }
    void BeginPageCell(const QString& text) override
    {
        if (m_engine.rows.empty()) {
            m_engine.rows.emplace_back();
        }
        m_engine.rows.back().push_back({text.toStdString(), {}});
        m_engine.inCell = true;
    }
    void EndPageCell() override { m_engine.inCell = false; }
    // The texts grouped by baseline, top to bottom, each line left to right.
    std::vector<std::vector<std::string>> Lines() const
    {
        std::map<int, std::map<double, std::string>> byLine;
        for (const Text& t : m_engine.texts) {
            byLine[static_cast<int>(t.y)][t.x] += t.text;
        }
        std::vector<std::vector<std::string>> lines;
        for (const auto& line : byLine) {
            std::vector<std::string> cells;
            for (const auto& cell : line.second) {
                cells.push_back(cell.second);
            }
            lines.push_back(cells);
        }
        return lines;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 1 << 24;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform) {
                transform = state.transform();
            }
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QPointF at = transform.map(p);
            const double scale = transform.m11();
            texts.push_back({at.x(), at.y(), item.text().toStdString(), item.width() * scale, item.ascent(),
                             item.descent()});
            if (inCell) {
                // Pieces on one baseline are one line of the cell.
                std::vector<std::string>& drawn = rows.back().back().drawn;
                if (!drawn.empty() && at.y() == lineY) {
                    drawn.back() += item.text().toStdString();
                } else {
                    drawn.push_back(item.text().toStdString());
                }
                lineY = at.y();
            }
        }
        Type type() const override { return QPaintEngine::User; }
        QTransform transform;
        std::vector<Text> texts;
        std::vector<std::vector<Cell>> rows;
        bool inCell = false;
        double lineY = 0;
    };

    mutable Engine m_engine;
    int m_width;
    int m_height;
};

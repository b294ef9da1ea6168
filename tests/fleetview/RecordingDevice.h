#pragma once

#include <map>
#include <string>
#include <vector>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

// A paint device that keeps the texts drawn on it with their baselines.
class CRecordingDevice : public QPaintDevice {
public:
    struct Text {
        double x;
        double y;
        std::string text;
    };

    CRecordingDevice(int width, int height) : m_width(width), m_height(height) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<Text>& Texts() const { return m_engine.texts; }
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
            texts.push_back({at.x(), at.y(), item.text().toStdString()});
        }
        Type type() const override { return QPaintEngine::User; }
        QTransform transform;
        std::vector<Text> texts;
    };

    mutable Engine m_engine;
    int m_width;
    int m_height;
};

#pragma once

#include "vcolormap.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QVector>

#include <memory>

class QOpenGLShaderProgram;

// 3-D alternative to the band scope's waterfall: the last 32 spectra of 512
// bins as a coloured surface in a fixed perspective, newest at the front,
// with a red trace of the newest spectrum and grey axes. OpenGL ES 2 level.
class SpectrogramWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    static constexpr int kRows = 32;       // spectra kept
    static constexpr int kBins = 512;      // bins per spectrum
    static constexpr int kMeshRows = kRows + 1;
    static constexpr int kMeshCols = kBins + 1;
    // One triangle strip per mesh row, drawn on its own: OpenGL ES 2 has no
    // primitive restart, so no separator index is needed or used.
    static constexpr int kStripIndices = 2 * kMeshCols;

    explicit SpectrogramWidget(QWidget* parent = nullptr);
    ~SpectrogramWidget() override;

    // Copies 512 levels (dB) into the history and schedules a repaint.
    void pushSpectrum(const float* levels);

    static QString loadShaderSource(const QString& path);

    bool autoReference = true;
    float refOffset = 0.0f;
    VColorMapName colorMapName = JetMap;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void setupGeometry();
    void setupShaders();
    void setupWireframe();
    void setupWireframeShader();
    void setupAxis();

    // The CPU side of the mesh: positions, grey colours and strip indices.
    void buildMesh();
    // Heights and colours of rows 0..31 from the history (moves the tracker).
    void updateSurface();

    float history[kRows][kBins];
    int writeIndex = 0;
    bool newData = false;
    QVector<float> vertices;
    QVector<float> vertexColors;
    QVector<quint16> indices;
    int indexCount = 0;
    QVector<quint16> lineIndices;
    QOpenGLShaderProgram* surfaceProgram = nullptr;
    QOpenGLShaderProgram* wireframeProgram = nullptr;
    QOpenGLShaderProgram* axisProgram = nullptr;
    QMatrix4x4 modelMatrix;
    QMatrix4x4 projection;
    float manualFloor = -60.0f;
    float trackedMean = 0.0f;
    double mean = 0.0;
    float riseRate = 0.05f;
    float fallRate = 0.5f;
    float heightRange = 80.0f;
    float colorGain = 1.8f;
    std::unique_ptr<VColorMap> colorMap;

private:
    void drawAxesWithoutVao();

    QOpenGLBuffer m_positionBuffer {QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_colorBuffer {QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_indexBuffer {QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer m_lineIndexBuffer {QOpenGLBuffer::IndexBuffer};
    QOpenGLBuffer m_axisBuffer {QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject m_axisVao;
    bool m_glReady = false;
};

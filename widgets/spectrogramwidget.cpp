/*
 * Draws recent spectra as a coloured 3-D surface with OpenGL. pushSpectrum stores a row in a ring
 * buffer and asks for a repaint; paintGL then has updateSurface turn the ring into heights and
 * colours, uploads them to buffers of fixed size, and draws the surface, a red trace along its
 * front edge and the axes. writeIndex links the two sides: it names the slot to fill and steps
 * back after a frame that showed new data. buildMesh fixes the vertex order and index lists, so
 * mesh constants, index type and draw counts must change together.
 */
#include "spectrogramwidget.h"

#include "vdisplayresources.h"
#include "vlogcategories.h"

#include <QFile>
#include <QOpenGLShaderProgram>

#include <algorithm>

namespace {

const char* const kLineVertexShader =
    "attribute vec3 aPos;\n"
    "uniform mat4 uMVPMatrix;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = uMVPMatrix * vec4(aPos, 1.0);\n"
    "}\n";

const char* const kLineFragmentShader =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "}\n";

// Axis geometry: (x, y, z, r, g, b) per vertex, one line per pair.
QVector<float> axisTable()
{
    QVector<float> t;
    auto add = [&t](float x, float y, float z, float r, float g, float b) {
        t << x << y << z << r << g << b;
    };
    const float grey = 0.3f;
    add(-1.0f, -0.01f, 0.0f, grey, grey, grey);
    add(1.0f, -0.01f, 0.0f, grey, grey, grey);
    add(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    add(0.0f, 0.0f, 0.39f, 1.0f, 1.0f, 0.0f);
    // Each side wall, x = -1 and x = 1, gets 6 lines along y and 7 uprights, spread over the
    // mesh's own depth of 0 to 1.5.
    for (float x : {-1.0f, 1.0f}) {
        for (float z : {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}) {
            add(x, 0.0f, z, grey, grey, grey);
            add(x, 1.5f, z, grey, grey, grey);
        }
        for (float y : {1.5f, 1.25f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}) {
            add(x, y, 0.0f, grey, grey, grey);
            add(x, y, 0.5f, grey, grey, grey);
        }
    }
    return t;
}

// Must equal the number of vertices axisTable() emits: the first 2 lines give 4, and each of the 2
// walls adds 6 + 7 lines, so 4 + 2 * 26 = 56. A larger value would make glDrawArrays read past the
// buffer.
const int kAxisVertices = 56;

} // namespace

SpectrogramWidget::SpectrogramWidget(QWidget* parent)
    : QOpenGLWidget(parent)
    , colorMap(new VColorMap)
{
    initDisplayResources();
    // updateSurface reads all 32 slots from the first frame on, so slots not yet pushed need a
    // defined level.
    for (auto& row : history)
        std::fill(std::begin(row), std::end(row), -50.0f);
    // The calls apply to a vertex in reverse: scale, rotate, translate. Turning by -88 degrees
    // about x sends mesh y away from the viewer and mesh z upwards, so row 0 is nearest and
    // heights point up.
    modelMatrix.translate(0.0f, -0.27f, -0.88f);
    modelMatrix.rotate(-88.0f, 1.0f, 0.0f, 0.0f);
    modelMatrix.scale(1.0f, 1.0f, 1.1f);
    buildMesh();
}

SpectrogramWidget::~SpectrogramWidget()
{
    // GL objects must be released with their context current.
    if (m_glReady) {
        // m_glReady is set last in initializeGL, so a widget that was never shown skips this
        // block. The shader programs are children of the widget and are deleted by QObject.
        makeCurrent();
        m_axisVao.destroy();
        m_axisBuffer.destroy();
        m_lineIndexBuffer.destroy();
        m_indexBuffer.destroy();
        m_colorBuffer.destroy();
        m_positionBuffer.destroy();
        doneCurrent();
    }
}

void SpectrogramWidget::pushSpectrum(const float* levels)
{
    if (!levels)
        return;
    // The double modulo keeps the slot in 0..31 even for a negative index. writeIndex moves only
    // in paintGL, so a second push before the next paint overwrites the first. Pushes that are
    // each painted go to slots 0, 31, 30 and so on.
    const int slot = ((writeIndex % kRows) + kRows) % kRows;
    std::copy(levels, levels + kBins, history[slot]);
    newData = true;
    update();
}

// A file that cannot be opened gives a warning and a null string. The setup methods do not test
// for that and pass the result straight to the compiler.
QString SpectrogramWidget::loadShaderSource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(logGui()) << "[ERR] Cannot open shader file:" << path;
        return QString();
    }
    const QString text = QString::fromUtf8(f.readAll());
    qCDebug(logGui()) << "[OK] Loaded shader:" << path;
    return text;
}

void SpectrogramWidget::initializeGL()
{
    // Resolves the GL entry points for the current context. The gl calls below go through them, so
    // this must come first.
    initializeOpenGLFunctions();
    qCDebug(logGui()) << "GL Vendor:" << reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    qCDebug(logGui()) << "GL Renderer:" << reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    qCDebug(logGui()) << "GL Version:" << reinterpret_cast<const char*>(glGetString(GL_VERSION));
    qCDebug(logGui()) << "GLSL Version:"
                      << reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    setupGeometry();
    setupShaders();
    setupWireframe();
    setupWireframeShader();
    setupAxis();
    m_glReady = true;
}

void SpectrogramWidget::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    projection.setToIdentity();
    // The height test avoids dividing by zero while the widget is collapsed. After modelMatrix the
    // mesh lies about 0.88 to 2.38 in front of the eye, well inside the 0.1 to 100 clip range.
    projection.perspective(35.0f, h > 0 ? float(w) / float(h) : 1.0f, 0.1f, 100.0f);
}

void SpectrogramWidget::buildMesh()
{
    // 33 * 513 = 16929 vertices, so every index fits in the 16 bits that core OpenGL ES 2 allows.
    vertices.resize(kMeshRows * kMeshCols * 3);
    // updateSurface writes only 32 rows and 512 columns. The spare last row and column keep the
    // height 0 and dark grey set here, so the surface drops to the base at its far and right
    // edges.
    vertexColors.fill(0.1f, kMeshRows * kMeshCols * 3);
    for (int r = 0; r < kMeshRows; ++r) {
        for (int c = 0; c < kMeshCols; ++c) {
            float* v = vertices.data() + (r * kMeshCols + c) * 3;
            // The step is 2 / 511: bin 0 lies at x = -1, bin 511 at x = 1 and the spare column
            // just beyond. Rows are 1.5 / 32 apart, so row 32 ends where the axis grid does.
            v[0] = float(c) * 0.0039138943f - 1.0f;
            v[1] = float(r) * 0.046875f;
            v[2] = 0.0f;
        }
    }
    indices.clear();
    indices.reserve(kRows * kStripIndices);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kMeshCols; ++c) {
            // A strip zigzags between rows r and r + 1: the first one runs 0, 513, 1, 514 and so
            // on for 1026 indices. paintGL locates a strip by multiplying r by that length, so
            // strips must stay equally long and in row order.
            indices.append(quint16(r * kMeshCols + c));
            indices.append(quint16((r + 1) * kMeshCols + c));
        }
    }
    indexCount = indices.size();

    lineIndices.clear();
    lineIndices.reserve(2 * kBins);
    // The pairs (0, 1) to (511, 512) join the vertices of row 0. The last pair reaches the spare
    // column, so the trace ends at height 0.
    for (int c = 0; c < kBins; ++c)
        lineIndices << quint16(c) << quint16(c + 1);
}

void SpectrogramWidget::setupGeometry()
{
    buildMesh();
    qCDebug(logGui()) << "[DEBUG] 3D Surface Vertice Size:" << vertices.size();

    m_positionBuffer.create();
    m_positionBuffer.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    m_positionBuffer.bind();
    // This size is final: paintGL replaces the contents with write(), which cannot enlarge a
    // buffer. The CPU arrays must keep their length from here on.
    m_positionBuffer.allocate(vertices.constData(), int(vertices.size() * sizeof(float)));
    m_positionBuffer.release();

    // Colours are rewritten on every paint too, so the buffer is dynamic.
    m_colorBuffer.create();
    m_colorBuffer.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    m_colorBuffer.bind();
    m_colorBuffer.allocate(vertexColors.constData(), int(vertexColors.size() * sizeof(float)));
    m_colorBuffer.release();

    m_indexBuffer.create();
    m_indexBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_indexBuffer.bind();
    m_indexBuffer.allocate(indices.constData(), int(indices.size() * sizeof(quint16)));
    m_indexBuffer.release();
}

// A failure leaves surfaceProgram non-null but unlinked, which is why paintGL asks isLinked() as
// well as testing the pointer.
void SpectrogramWidget::setupShaders()
{
    surfaceProgram = new QOpenGLShaderProgram(this);
    if (!surfaceProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, loadShaderSource(":/vertex.glsl"))) {
        qCDebug(logGui()) << "[ERR] VS Compile failed:" << surfaceProgram->log();
        return;
    }
    if (!surfaceProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, loadShaderSource(":/fragment.glsl"))) {
        qCDebug(logGui()) << "[ERR] FS Compile failed:" << surfaceProgram->log();
        return;
    }
    if (!surfaceProgram->link()) {
        qCDebug(logGui()) << "[ERR] Link failed:" << surfaceProgram->log();
        return;
    }
    qCDebug(logGui()) << "[OK] Shaders linked!";
}

void SpectrogramWidget::setupWireframe()
{
    m_lineIndexBuffer.create();
    m_lineIndexBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_lineIndexBuffer.bind();
    m_lineIndexBuffer.allocate(lineIndices.constData(), int(lineIndices.size() * sizeof(quint16)));
    m_lineIndexBuffer.release();
}

// A failure here costs only the red trace: paintGL skips an unlinked wireframeProgram and goes on
// to the axes.
void SpectrogramWidget::setupWireframeShader()
{
    wireframeProgram = new QOpenGLShaderProgram(this);
    if (!wireframeProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, kLineVertexShader)) {
        qCDebug(logGui()) << "[ERR] Wireframe VS failed:" << wireframeProgram->log();
        return;
    }
    if (!wireframeProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, kLineFragmentShader)) {
        qCDebug(logGui()) << "[ERR] Wireframe FS failed:" << wireframeProgram->log();
        return;
    }
    if (!wireframeProgram->link()) {
        qCDebug(logGui()) << "[ERR] Wireframe link failed:" << wireframeProgram->log();
        return;
    }
    qCDebug(logGui()) << "[OK] Wireframe shader linked!";
}

void SpectrogramWidget::setupAxis()
{
    axisProgram = new QOpenGLShaderProgram(this);
    if (!axisProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, loadShaderSource(":/vertex_axes.glsl")))
        qCDebug(logGui()) << "[ERR] Axis VS failed:" << axisProgram->log();
    else if (!axisProgram->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                                   loadShaderSource(":/fragment_axes.glsl")))
        qCDebug(logGui()) << "[ERR] Axis FS failed:" << axisProgram->log();
    else {
        // The vertex-array layout fixes position at 0 and colour at 1.
        axisProgram->bindAttributeLocation("aPos", 0);
        // Bindings take effect at the next link, so both must be made before link().
        axisProgram->bindAttributeLocation("aColor", 1);
        if (!axisProgram->link())
            qCDebug(logGui()) << "[ERR] Axis link failed:" << axisProgram->log();
    }

    const QVector<float> table = axisTable();
    m_axisBuffer.create();
    m_axisBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_axisBuffer.bind();
    m_axisBuffer.allocate(table.constData(), int(table.size() * sizeof(float)));
    m_axisBuffer.release();

    // Vertex-array objects are an extension on OpenGL ES 2; without one the
    // attributes are set up on every draw instead.
    if (m_axisVao.create()) {
        // While the vertex-array object is bound it records the attribute setup and the buffer
        // behind each pointer. Releasing the buffer afterwards does not undo that, and paintGL
        // only has to bind the object.
        QOpenGLVertexArrayObject::Binder binder(&m_axisVao);
        m_axisBuffer.bind();
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        // A vertex is 6 floats or 24 bytes; its colour follows the 3 position floats, at byte 12.
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        m_axisBuffer.release();
    }
}

void SpectrogramWidget::updateSurface()
{
    // Fixed for the whole frame, before the loop moves trackedMean. With trackedMean -100 and
    // refOffset 0 the floor is -97, so a level of -57 gets the height 40 / 80 = 0.5.
    const float floor = autoReference ? trackedMean + refOffset + 3.0f : manualFloor;
    const int base = ((writeIndex % kRows) + kRows) % kRows;
    for (int r = 0; r < kRows; ++r) {
        const int a = (base + r) % kRows;
        const int b = (base + 1 + r) % kRows;
        float* pos = vertices.data() + r * kMeshCols * 3;
        float* col = vertexColors.data() + r * kMeshCols * 3;
        double sum = 0.0;
        for (int c = 0; c < kBins; ++c) {
            const float v = 0.85f * history[a][c] + 0.15f * history[b][c];
            // Only the height is capped at 0 dB; the colour below uses the uncapped v. If the
            // floor itself is above 0, as while trackedMean is still 0, the row lies flat.
            float h = std::min(v, 0.0f);
            if (!(h >= floor))   // also a level that is not a number
                h = floor;
            pos[c * 3 + 2] = (h - floor) / heightRange;

            // Colour starts 10 dB below the tracked mean, which earlier rows of this frame may
            // have moved. A level of -57 against a mean of -100 gives 53 / 80 = 0.6625, and times
            // 255 * 1.8 the index 304. Indices can thus pass 255 and reach about 459.
            float t = (v - trackedMean + 10.0f) / heightRange;
            if (t > 1.0f)
                t = 1.0f;
            // The negated test also catches NaN, whose conversion to unsigned would be undefined.
            if (!(t > 0.0f))
                t = 0.0f;
            const quint32 rgb = VColorMap::colorMap(colorMapName, unsigned(t * 255.0f * colorGain));
            col[c * 3 + 0] = float((rgb >> 16) & 0xff) / 255.0f;
            col[c * 3 + 1] = float((rgb >> 8) & 0xff) / 255.0f;
            col[c * 3 + 2] = float(rgb & 0xff) / 255.0f;
            sum += history[a][c];
        }
        // The tracker takes one step per row, so 32 per paint, falling faster than it rises. From
        // 0 with row means of -50 it goes to -25, then -37.5. A NaN mean fails both comparisons
        // and leaves it unchanged.
        mean = sum / kBins;
        if (mean > trackedMean)
            trackedMean += riseRate * float(mean - trackedMean);
        else if (mean < trackedMean)
            trackedMean += fallRate * float(mean - trackedMean);
    }
}

void SpectrogramWidget::paintGL()
{
    // The counter is shared by all instances. GL keeps an error flag until it is read, so an error
    // logged here may stem from a much earlier frame.
    static int paintCounter = 0;
    if (paintCounter++ % 200 == 0) {
        const GLenum err = glGetError();
        if (err != GL_NO_ERROR)
            qCDebug(logGui()) << "OpenGL Error:" << err;
    }

    // The framebuffer is measured in device pixels, which outnumber the logical size on high-DPI
    // screens.
    glViewport(0, 0, int(width() * devicePixelRatioF()), int(height() * devicePixelRatioF()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);

    // Returning here leaves newData and writeIndex as they are, so without a linked program every
    // push lands in the same slot.
    if (!surfaceProgram || !surfaceProgram->isLinked()) {
        qCDebug(logGui()) << "Shader program not linked!";
        return;
    }
    surfaceProgram->bind();
    updateSurface();

    m_positionBuffer.bind();
    m_positionBuffer.write(0, vertices.constData(), int(vertices.size() * sizeof(float)));
    m_colorBuffer.bind();
    m_colorBuffer.write(0, vertexColors.constData(), int(vertexColors.size() * sizeof(float)));

    const QMatrix4x4 mvp = projection * modelMatrix;
    surfaceProgram->setUniformValue("uMVPMatrix", mvp);
    const int posLoc = surfaceProgram->attributeLocation("aPos");
    const int colLoc = surfaceProgram->attributeLocation("aColor");
    m_positionBuffer.bind();
    surfaceProgram->enableAttributeArray(posLoc);
    surfaceProgram->setAttributeBuffer(posLoc, GL_FLOAT, 0, 3);
    m_colorBuffer.bind();
    surfaceProgram->enableAttributeArray(colLoc);
    surfaceProgram->setAttributeBuffer(colLoc, GL_FLOAT, 0, 3);
    m_indexBuffer.bind();
    for (int r = 0; r < kRows; ++r) {
        // The last argument is a byte offset into the bound index buffer: strip 2 starts at 2 *
        // 1026 * 2 = 4104.
        glDrawElements(GL_TRIANGLE_STRIP, kStripIndices, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(size_t(r) * kStripIndices * sizeof(quint16)));
    }
    surfaceProgram->disableAttributeArray(posLoc);
    surfaceProgram->disableAttributeArray(colLoc);
    m_indexBuffer.release();
    surfaceProgram->release();

    // Step only after updateSurface has read this slot as row 0. The next push then goes one slot
    // lower, over the oldest spectrum, with 0 wrapping to 31.
    if (newData) {
        newData = false;
        writeIndex = writeIndex <= 0 ? kRows - 1 : writeIndex - 1;
    }

    if (wireframeProgram && wireframeProgram->isLinked()) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        glLineWidth(2.0f);
        wireframeProgram->bind();
        wireframeProgram->setUniformValue("uMVPMatrix", mvp);
        const int loc = wireframeProgram->attributeLocation("aPos");
        // The trace reuses the surface's vertices and matrix, so it follows the front edge
        // exactly, and GL_LEQUAL lets fragments of equal depth through.
        m_positionBuffer.bind();
        wireframeProgram->enableAttributeArray(loc);
        wireframeProgram->setAttributeBuffer(loc, GL_FLOAT, 0, 3);
        m_lineIndexBuffer.bind();
        glDrawElements(GL_LINES, 2 * kBins, GL_UNSIGNED_SHORT, nullptr);
        m_lineIndexBuffer.release();
        wireframeProgram->disableAttributeArray(loc);
        wireframeProgram->release();
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    m_positionBuffer.release();

    if (axisProgram && axisProgram->isLinked()) {
        glLineWidth(1.0f);
        axisProgram->bind();
        axisProgram->setUniformValue("uMVPMatrix", mvp);
        if (m_axisVao.isCreated()) {
            QOpenGLVertexArrayObject::Binder binder(&m_axisVao);
            glDrawArrays(GL_LINES, 0, kAxisVertices);
        } else {
            drawAxesWithoutVao();
        }
        axisProgram->release();
    }
}

// The layout must match the one recorded in setupAxis. Both arrays are disabled again because,
// with no vertex-array object to hold it, this state would carry over into later draws.
void SpectrogramWidget::drawAxesWithoutVao()
{
    m_axisBuffer.bind();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glDrawArrays(GL_LINES, 0, kAxisVertices);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    m_axisBuffer.release();
}

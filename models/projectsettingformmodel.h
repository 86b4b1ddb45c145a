#pragma once
// The project settings form's values (name, default voice, default speed): proposes a free name for a
// new project and checks the input before the form reports it with okTodo.

#include <QObject>
#include <QString>
#include <QVariant>

class ProjectSettingFormModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString projectName READ projectName WRITE setProjectName NOTIFY projectNameChanged)
    Q_PROPERTY(float srate READ srate WRITE setSrate NOTIFY srateChanged)
    // A LocalVoice, or an invalid variant while none is chosen.
    Q_PROPERTY(QVariant voice READ voice WRITE setVoice NOTIFY voiceChanged FINAL)

public:
    // The speeds the form offers.
    static constexpr float kMinSrate = 0.1f;
    static constexpr float kMaxSrate = 2.0f;

    // Proposes the first free "Project-yyyyMMdd" for today (a few status queries of the projects folder).
    explicit ProjectSettingFormModel(QObject* parent = nullptr);

    const QString& projectName() const { return projectName_; }
    void setProjectName(const QString& name);
    float srate() const { return srate_; }
    void setSrate(float srate);
    const QVariant& voice() const { return voice_; }
    void setVoice(const QVariant& voice);

    // Emits okTodo when the input is valid; otherwise tells the user what is missing.
    Q_INVOKABLE void ok();

signals:
    void projectNameChanged();
    void srateChanged();
    void voiceChanged();
    void okTodo();

private:
    QString projectName_;
    float srate_ = 1.0f;
    QVariant voice_;
};

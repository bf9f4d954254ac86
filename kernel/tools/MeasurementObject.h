#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include <QtCore/QObject>
#include <QtCore/QString>

// moc reads only the class: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "measure/features/oxSingleFeature.h"
#include "measure/measurement/oxMeasurementObject.h"
#endif

#include <cstdint>

namespace ox {
class oxBaseStream;
class oxNode;
} // namespace ox

namespace kyd {

class oxDMIApplication;

using MeasurementId = unsigned;

// A measurement of the application: the measurement engine's object between
// one or two features, knowing the instances the features belong to, with a
// display node (slots: marker A, marker B, segment), a default name, an
// icon, and the instance ids in its stream form. Views hold it through
// oxPointer. GUI thread only.
class KYD_KERNEL_API MeasurementObject : public QObject, public ox::oxMeasurementObject {
    Q_OBJECT
public:
    MeasurementObject(oxDMIApplication* application, const MeasurementId& id);
    ~MeasurementObject() override;

    void setFeatureA(const ox::oxSingleFeature* feature, oxDMInstanceId instance);
    void setFeatureB(const ox::oxSingleFeature* feature, oxDMInstanceId instance);
    // A with true, B with false.
    void clearFeature(bool first);
    void clearComputedDistance();
    void clearMeasure() override;
    // A result computed elsewhere: no signal, the display waits for
    // updateMeasurementRepresentation.
    void setComputation(oxDMInstanceId a, const ox::oxSingleFeature* featureA, oxDMInstanceId b,
                        const ox::oxSingleFeature* featureB, const Wm4::Vector3<float>& pointA,
                        const Wm4::Vector3<float>& pointB, float error, COMPUTATION_MODE mode);

    bool isMeasureValid() const;
    ox::oxNode* getMeasureRepresentation() const { return mDisplayNode; }
    oxDMInstanceId getFeatureInstanceIdA() const { return mInstanceA; }
    oxDMInstanceId getFeatureInstanceIdB() const { return mInstanceB; }
    // The world transformation of the instance's scene node; null when it has none.
    const ox::oxGenericTransformation<float>* getTransformA() const;
    const ox::oxGenericTransformation<float>* getTransformB() const;
    void setSelected(bool selected) { mSelected = selected; }
    bool isSelected() const { return mSelected; }
    oxDMIApplication* getApplication() const { return mApplication; }
    void setApplication(oxDMIApplication* application) { mApplication = application; }

    void updateDefaultName();
    QString getIconPath() const;

    static QString GetComputationName(COMPUTATION_MODE mode, ox::tFeatureType a, ox::tFeatureType b);
    static QString GetFeatureName(oxDMIApplication* application, const ox::oxSingleFeature* feature,
                                  const ox::oxGenericTransformation<float>& world, bool details);

    // The engine's record, then both instance ids (from 6.29 on when loading).
    void save(ox::oxBaseStream& stream) const;
    [[nodiscard]] bool load(ox::oxBaseStream& stream);
    unsigned int getDiskUsed(const ox::oxBaseStream& stream) const;

signals:
    void featureAChanged();
    void featureBChanged();
    void processing(bool busy);
    void distanceComputed();
    void computingDistance();
    void cleared();

public slots:
    void updateMeasurementRepresentation();

protected:
    void computingDistanceImpl() override;
    void onDistanceComputed() override;

private:
    void cancel();
    const ox::oxGenericTransformation<float>* worldOf(oxDMInstanceId id) const;
    void emptySlot(int slot);

    oxDMIApplication* mApplication;
    ox::oxNode* mDisplayNode = nullptr;
    oxDMInstanceId mInstanceA;
    oxDMInstanceId mInstanceB;
    bool mSelected = false;
};

} // namespace kyd

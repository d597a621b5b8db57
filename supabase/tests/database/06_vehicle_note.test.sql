-- The shop's note on a tuned car: its staff read it with the record, a
-- customer never does.
begin;
\ir _helpers.psql
select plan(4);

select pg_temp.make_user('aaaaaaaa-0000-4000-8000-00000000000a', 'a@test.invalid');
select pg_temp.make_user('5aff0000-0000-4000-8000-000000000005', 'staff@test.invalid', true);

insert into public.qem_vehicles (vin, label, owner_name, tune, note, mode, tuned_at, calibration)
values ('VF1NOTE0000000000', 'Mégane RS', 'Alice Martin', 'E85', 'Injecteurs 1000 cc, à revoir en mai',
        'distance', '2025-03-07', '[{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "AAAA"}]}]');

select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'qem_vehicle_status',
                          '{"vin": "VF1NOTE0000000000", "calibration": []}')::jsonb,
          '{"qem": true, "label": "Mégane RS", "tune": "E85", "mode": "distance", "tuned_at": "2025-03-07", "owner_name": "Alice Martin", "note": "Injecteurs 1000 cc, à revoir en mai"}'::jsonb,
          'qem_vehicle_status: staff get the note with the record');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'qem_vehicle_status',
                          '{"vin": "VF1NOTE0000000000", "calibration": [{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "FFFF"}]}]}')::jsonb
            -> 'reference',
          '[{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "AAAA"}]}]'::jsonb,
          'qem_vehicle_status: with the note, staff still get the reference a reading differs from');
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'qem_vehicle_status',
                          '{"vin": "VF1NOTE0000000000", "calibration": [{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "AAAA"}]}]}')::jsonb,
          '{"qem": true, "cal_match": true}'::jsonb,
          'qem_vehicle_status: a customer gets neither the note nor the record');
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'qem_vehicle_status',
                          '{"vin": "VF1NOTE0000000000", "calibration": []}')::jsonb,
          '{"qem": true}'::jsonb,
          'qem_vehicle_status: nor without a reading');

select * from finish();
rollback;

-- The procedures the program calls: what each stores and answers, for whom.
begin;
\ir _helpers.psql
select plan(38);

select pg_temp.make_user('aaaaaaaa-0000-4000-8000-00000000000a', 'a@test.invalid');
select pg_temp.make_user('bbbbbbbb-0000-4000-8000-00000000000b', 'b@test.invalid');
select pg_temp.make_user('5aff0000-0000-4000-8000-000000000005', 'staff@test.invalid', true);

-- Each report as the program sends it, with the table it lands in.
create temp table reports (fn text, tbl text, p jsonb);
insert into reports values
  ('report_events', 'usage_events',
   '{"events": [{"at": "2025-03-07T14:05:09.123Z", "event": "lancement", "data": {"source": "pc"}}], "session_id": "s1"}'),
  ('report_install', 'installs', '{"os": "Debian GNU/Linux 12"}'),
  ('report_connection', 'connection_reports',
   '{"ok": true, "error": null, "port": "COM3", "protocol": "ISO 15765-4 (CAN 11/500)", "vin": "VF1AAAAA000000000", "duration_ms": 2140, "calibration": []}'),
  ('report_dtc', 'dtc_reports',
   '{"vin": "VF1AAAAA000000000", "mil": true, "stored": ["P0300"], "pending": [], "permanent": [], "freeze": null, "cleared": false}'),
  ('report_debug', 'debug_reports', '{"kind": "erreur", "content": "boom\nat main"}'),
  ('report_diag', 'diag_submissions',
   '{"vin": null, "path": "aaaaaaaa-0000-4000-8000-00000000000a/QEM_x_1.qemlog", "size": 1234, "message": "", "bilan": {"profile": "E85"}}');
update reports set p = p || '{"install_id": "install-1", "app_version": "1.0.0", "platform": "pc"}';
grant select on reports to public;

-- A call carrying a request_id, sent twice (a retry after a lost answer).
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', fn, p || jsonb_build_object('request_id', 'r-' || fn))
          || ' ' || pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', fn, p || jsonb_build_object('request_id', 'r-' || fn)),
          'void void', fn || ': a repeated request is answered like the first')
from reports order by fn;
select is(pg_temp.count_as('aaaaaaaa-0000-4000-8000-00000000000a',
                           format('select count(*) from public.%I where user_id = %L', tbl,
                                  'aaaaaaaa-0000-4000-8000-00000000000a')),
          1::bigint, fn || ': a repeated request_id is stored once')
from reports order by fn;

-- Another id stores again; the same id from another account is that account's own.
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'report_dtc',
                          (select p from reports where fn = 'report_dtc') || '{"request_id": "r-2"}'),
          'void', 'report_dtc: a new request_id');
select is(pg_temp.call_as('bbbbbbbb-0000-4000-8000-00000000000b', 'report_dtc',
                          (select p from reports where fn = 'report_dtc') || '{"request_id": "r-report_dtc"}'),
          'void', 'report_dtc: the same request_id from B');
select is((select count(*) from public.dtc_reports), 3::bigint, 'a request_id is unique per account only');
select is((select format('%s %s %s', vin, mil, stored) from public.dtc_reports
           where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b'),
          'VF1AAAAA000000000 t ["P0300"]', 'report_dtc stores the reading''s members');

-- The account is the caller's, whatever "p" says.
select pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'report_debug',
                       '{"kind": "erreur", "content": "x", "user_id": "bbbbbbbb-0000-4000-8000-00000000000b"}');
select is((select count(*) from public.debug_reports where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b'),
          0::bigint, 'a report is stored under the caller, never under a user named in p');

select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'report_diag',
                          '{"path": "bbbbbbbb-0000-4000-8000-00000000000b/QEM_x.qemlog", "size": 1}'),
          '42501: the log must be in your own folder', 'report_diag: a log in another customer''s folder is refused');
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'report_events', '{"events": "x"}'),
          '22023: events must be a list', 'report_events: a batch that is not a list is refused');

-- The tuned cars.
insert into public.qem_vehicles (vin, label, owner_name, tune, mode, tuned_at, calibration)
values ('VF1AAAAA000000000', 'Mégane RS', 'Alice Martin', 'E85', 'atelier', '2025-03-07',
        '[{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "AAAA"}], "gm": [{"calId": "GM1", "cvn": "BBBB"}]}]'),
       ('VF1CCCCC000000000', 'Clio', 'Chloé', 'E85', 'distance', null, null);

select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'qem_vehicle_status',
                          '{"vin": "VF1AAAAA000000000", "calibration": [{"module": "Moteur", "gm": [{"calId": "GM1", "cvn": "BBBB"}], "obd": [{"label": "x", "calId": "CAL1", "cvn": "AAAA"}]}]}')::jsonb,
          '{"qem": true, "cal_match": true}'::jsonb,
          'qem_vehicle_status: a customer learns only that it is a QEM car and that the calibration matches');
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'qem_vehicle_status',
                          '{"vin": "VF1AAAAA000000000", "calibration": [{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "FFFF"}]}]}')::jsonb,
          '{"qem": true, "cal_match": false}'::jsonb,
          'qem_vehicle_status: a changed CVN is a mismatch, and a customer still gets no staff member');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'qem_vehicle_status',
                          '{"vin": "VF1AAAAA000000000", "calibration": [{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "FFFF"}]}]}')::jsonb
            - array['label', 'tune', 'mode', 'tuned_at', 'owner_name', 'note'],
          '{"qem": true, "cal_match": false, "reference": [{"module": "ECM", "obd": [{"calId": "CAL1", "cvn": "AAAA"}], "gm": [{"calId": "GM1", "cvn": "BBBB"}]}]}'::jsonb,
          'qem_vehicle_status: staff also get the reference, to see what differs');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'qem_vehicle_status',
                          '{"vin": "VF1AAAAA000000000", "calibration": []}')::jsonb,
          '{"qem": true, "label": "Mégane RS", "tune": "E85", "mode": "atelier", "tuned_at": "2025-03-07", "owner_name": "Alice Martin", "note": null}'::jsonb,
          'qem_vehicle_status: staff get the record, and no cal_match without a reading');
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'qem_vehicle_status',
                          '{"vin": "VF1ZZZZZ000000000", "calibration": []}')::jsonb,
          '{"qem": false}'::jsonb, 'qem_vehicle_status: a car the shop did not tune');
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'qem_vehicle_status',
                          '{"vin": "VF1CCCCC000000000", "calibration": [{"module": "ECM", "obd": [{"calId": "C9", "cvn": "99"}]}]}')::jsonb,
          '{"qem": true}'::jsonb, 'qem_vehicle_status: a car flagged without calibration gives no match yet');
select is((select calibration from public.qem_vehicles where vin = 'VF1CCCCC000000000'),
          '[{"module": "ECM", "obd": [{"calId": "C9", "cvn": "99"}]}]'::jsonb,
          'qem_vehicle_status: and that first reading becomes the reference');

select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'flag_qem_vehicle',
                          '{"vin": "VF1DDDDD000000000", "label": "x"}'),
          '42501: permission denied: QEM staff only', 'flag_qem_vehicle: refused to a customer');
select is((select count(*) from public.qem_vehicles where vin = 'VF1DDDDD000000000'), 0::bigint,
          'flag_qem_vehicle: a refused flag stores nothing');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'flag_qem_vehicle',
                          '{"vin": "VF1AAAAA000000000", "label": "Mégane RS Trophy", "owner_name": "", "tune": "E85 stage 2", "note": "", "mode": "distance", "tuned_at": "2025-04-01"}')::jsonb,
          '{"ok": true}'::jsonb, 'flag_qem_vehicle: staff update a record');
select is((select format('%s|%s|%s|%s|%s|%s', label, owner_name, tune, mode, tuned_at, (calibration is not null)::text)
           from public.qem_vehicles where vin = 'VF1AAAAA000000000'),
          'Mégane RS Trophy|Alice Martin|E85 stage 2|distance|2025-04-01|true',
          'flag_qem_vehicle: an update keeps the customer''s name and the reference it does not send');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'flag_qem_vehicle', '{"vin": "SHORT"}'),
          '22023: vin must have 17 characters', 'flag_qem_vehicle: a VIN of another length is refused');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'flag_qem_vehicle',
                          '{"vin": "VF1EEEEE000000000", "mode": "garage"}'),
          '22023: mode must be atelier or distance', 'flag_qem_vehicle: an unknown mode is refused');

-- Prepared log profiles.
insert into public.log_profiles (id, user_id, vin, profile) values
  ('for-a-car', 'aaaaaaaa-0000-4000-8000-00000000000a', 'VF1AAAAA000000000', '{"id": "qem-for-a-car", "name": "A car"}'),
  ('for-b', 'bbbbbbbb-0000-4000-8000-00000000000b', null, '{"id": "qem-for-b", "name": "B"}'),
  ('for-all', null, null, '{"id": "qem-for-all", "name": "All"}');
select is((select jsonb_agg(e ->> 'id' || ':' || (e ->> 'for_vehicle') order by e ->> 'id')
           from jsonb_array_elements(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'my_log_profiles',
                                                     '{"vin": "VF1AAAAA000000000"}')::jsonb) e),
          '["for-a-car:true", "for-all:false"]'::jsonb,
          'my_log_profiles: the caller''s and everyone''s, none of B''s, for_vehicle on the car sent');
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'my_log_profiles', '{"vin": null}')::jsonb
            @> '[{"id": "for-a-car", "for_vehicle": false}]',
          true, 'my_log_profiles: without a VIN, no profile is for the vehicle');

-- The inbox's status.
select is(pg_temp.call_as('aaaaaaaa-0000-4000-8000-00000000000a', 'set_diag_report_status',
                          jsonb_build_object('id', (select max(id) from public.diag_submissions), 'status', 'vu')),
          '42501: permission denied: QEM staff only', 'set_diag_report_status: refused to a customer');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'set_diag_report_status',
                          jsonb_build_object('id', (select max(id) from public.diag_submissions), 'status', 'répondu'))::jsonb
            ->> 'status',
          'répondu', 'set_diag_report_status: staff mark a report answered');
select is((select status from public.diag_submissions order by id desc limit 1), 'répondu',
          'set_diag_report_status: the status is stored');
select is(pg_temp.call_as('5aff0000-0000-4000-8000-000000000005', 'set_diag_report_status',
                          jsonb_build_object('id', (select max(id) from public.diag_submissions), 'status', 'perdu')),
          '22023: status must be nouveau, vu or répondu', 'set_diag_report_status: an unknown status is refused');

select * from finish();
rollback;

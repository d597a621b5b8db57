-- What the program calls under /rest/v1/rpc/: each procedure takes the
-- program's body as sent, one JSON object "p" (the call's own members plus
-- "install_id", "app_version", "platform" and, last, "request_id").
--
-- Each runs as its owner (security definer) with an empty search path, so a
-- caller's objects can never stand in for the ones named here, and checks the
-- caller itself: the account is auth.uid(), never a member of "p".

-- Readers of "p"'s members that never fail on a member of the wrong type: a
-- report with one odd member is still stored.
create function private.jtext(v jsonb, max_length integer default 10000) returns text
language sql immutable set search_path = ''
as $$ select case when jsonb_typeof(v) = 'string' then left(v #>> '{}', max_length) end $$;

create function private.jbool(v jsonb) returns boolean
language sql immutable set search_path = ''
as $$ select case when jsonb_typeof(v) = 'boolean' then (v #>> '{}')::boolean end $$;

create function private.jbigint(v jsonb) returns bigint
language sql immutable set search_path = ''
as $$
  select case when jsonb_typeof(v) = 'number' and abs((v #>> '{}')::numeric) < 9e18
              then round((v #>> '{}')::numeric)::bigint end
$$;

create function private.jlist(v jsonb) returns jsonb
language sql immutable set search_path = ''
as $$ select case when jsonb_typeof(v) = 'array' then v end $$;

create function private.jobject(v jsonb) returns jsonb
language sql immutable set search_path = ''
as $$ select case when jsonb_typeof(v) = 'object' then v end $$;

create function private.jtime(v jsonb) returns timestamptz
language plpgsql immutable set search_path = ''
as $$
begin
  return (v #>> '{}')::timestamptz;
exception when others then
  return null;
end
$$;

-- The signed-in caller; a call without a user token is refused.
create function private.caller() returns uuid
language plpgsql stable set search_path = ''
as $$
declare
  uid uuid := auth.uid();
begin
  if uid is null then
    raise exception 'sign-in required' using errcode = '42501';
  end if;
  return uid;
end
$$;

-- False when this account already sent a call with this "request_id": the
-- call is then answered as if stored, and stored nothing. A call without one
-- (an older program) is always stored.
create function private.first_call(uid uuid, fn text, p jsonb) returns boolean
language plpgsql volatile set search_path = ''
as $$
declare
  request text := private.jtext(p -> 'request_id', 101);
begin
  if request is null then
    return true;
  end if;
  if char_length(request) > 100 or request = '' then
    raise exception 'request_id must have 1 to 100 characters' using errcode = '22023';
  end if;
  insert into private.handled_requests (user_id, request_id, fn) values (uid, request, fn)
  on conflict do nothing;
  return found;
end
$$;

create function private.require_object(p jsonb) returns void
language plpgsql immutable set search_path = ''
as $$
begin
  if jsonb_typeof(p) is distinct from 'object' then
    raise exception 'p must be a JSON object' using errcode = '22023';
  end if;
end
$$;

-- Usage events, a batch at a time.
create function public.report_events(p jsonb) returns void
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
  events jsonb;
begin
  perform private.require_object(p);
  events := private.jlist(p -> 'events');
  if events is null then
    raise exception 'events must be a list' using errcode = '22023';
  end if;
  if jsonb_array_length(events) > 1000 then
    raise exception 'at most 1000 events a batch' using errcode = '22023';
  end if;
  if not private.first_call(uid, 'report_events', p) then
    return;
  end if;
  insert into public.usage_events (user_id, install_id, session_id, app_version, platform, at, event, data)
  select uid, private.jtext(p -> 'install_id', 100), private.jtext(p -> 'session_id', 100),
         private.jtext(p -> 'app_version', 50), private.jtext(p -> 'platform', 50),
         private.jtime(e -> 'at'), coalesce(private.jtext(e -> 'event', 100), ''), e -> 'data'
  from jsonb_array_elements(events) as e
  where jsonb_typeof(e) = 'object';
end
$$;

-- The installation the account signed in from.
create function public.report_install(p jsonb) returns void
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
  install text;
begin
  perform private.require_object(p);
  install := private.jtext(p -> 'install_id', 100);
  if install is null then
    raise exception 'install_id missing' using errcode = '22023';
  end if;
  if not private.first_call(uid, 'report_install', p) then
    return;
  end if;
  insert into public.installs (user_id, install_id, os, app_version, platform)
  values (uid, install, private.jtext(p -> 'os', 200), private.jtext(p -> 'app_version', 50),
          private.jtext(p -> 'platform', 50))
  on conflict (user_id, install_id) do update
    set os = excluded.os, app_version = excluded.app_version, platform = excluded.platform,
        last_seen = now();
end
$$;

-- A connection attempt, successful or not.
create function public.report_connection(p jsonb) returns void
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
begin
  perform private.require_object(p);
  if not private.first_call(uid, 'report_connection', p) then
    return;
  end if;
  insert into public.connection_reports
    (user_id, install_id, app_version, platform, ok, error, port, adapter_serial, adapter_hw,
     adapter_name, protocol, vin, duration_ms, vehicle, calibration, trace)
  values (uid, private.jtext(p -> 'install_id', 100), private.jtext(p -> 'app_version', 50),
          private.jtext(p -> 'platform', 50), private.jbool(p -> 'ok'), private.jtext(p -> 'error'),
          private.jtext(p -> 'port', 200), private.jtext(p -> 'adapter_serial', 200),
          private.jtext(p -> 'adapter_hw', 200), private.jtext(p -> 'adapter_name', 200),
          private.jtext(p -> 'protocol', 200), private.jtext(p -> 'vin', 50),
          private.jbigint(p -> 'duration_ms'), private.jobject(p -> 'vehicle'),
          private.jlist(p -> 'calibration'), private.jtext(p -> 'trace', 200000));
end
$$;

-- A reading of the trouble codes.
create function public.report_dtc(p jsonb) returns void
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
begin
  perform private.require_object(p);
  if not private.first_call(uid, 'report_dtc', p) then
    return;
  end if;
  insert into public.dtc_reports
    (user_id, install_id, app_version, platform, vin, mil, stored, pending, permanent, freeze_frame, cleared)
  values (uid, private.jtext(p -> 'install_id', 100), private.jtext(p -> 'app_version', 50),
          private.jtext(p -> 'platform', 50), private.jtext(p -> 'vin', 50), private.jbool(p -> 'mil'),
          private.jlist(p -> 'stored'), private.jlist(p -> 'pending'), private.jlist(p -> 'permanent'),
          private.jobject(p -> 'freeze'), private.jbool(p -> 'cleared'));
end
$$;

-- An unexpected error of the program, with its stack trace.
create function public.report_debug(p jsonb) returns void
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
begin
  perform private.require_object(p);
  if not private.first_call(uid, 'report_debug', p) then
    return;
  end if;
  insert into public.debug_reports (user_id, install_id, app_version, platform, kind, content)
  values (uid, private.jtext(p -> 'install_id', 100), private.jtext(p -> 'app_version', 50),
          private.jtext(p -> 'platform', 50), private.jtext(p -> 'kind', 100),
          private.jtext(p -> 'content', 200000));
end
$$;

-- A driving-diagnosis report announcing a log uploaded into the caller's own
-- folder of the "logs" bucket.
create function public.report_diag(p jsonb) returns void
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
  log_path text;
begin
  perform private.require_object(p);
  log_path := private.jtext(p -> 'path', 1000);
  if log_path is null or log_path not like uid::text || '/%' or log_path like '%..%' then
    raise exception 'the log must be in your own folder' using errcode = '42501';
  end if;
  if not private.first_call(uid, 'report_diag', p) then
    return;
  end if;
  insert into public.diag_submissions (user_id, install_id, app_version, platform, vin, path, size, message, bilan)
  values (uid, private.jtext(p -> 'install_id', 100), private.jtext(p -> 'app_version', 50),
          private.jtext(p -> 'platform', 50), private.jtext(p -> 'vin', 50), log_path,
          private.jbigint(p -> 'size'), private.jtext(p -> 'message', 20000),
          private.jobject(p -> 'bilan'));
end
$$;

-- The log profiles the shop prepared for the caller or for everyone, each
-- {"id", "profile", "for_vehicle"}: for_vehicle is true for a profile meant
-- for the car whose VIN the program sent. A profile meant for one car reaches
-- the customer of that car, or everyone when it names none.
create function public.my_log_profiles(p jsonb) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
  car text := private.jtext(p -> 'vin', 50);
begin
  perform private.require_object(p);
  return coalesce(
    (select jsonb_agg(jsonb_build_object('id', lp.id, 'profile', lp.profile,
                                         'for_vehicle', coalesce(lp.vin = car, false))
                      order by lp.created_at, lp.id)
     from public.log_profiles lp
     where lp.user_id = uid or (lp.user_id is null and (lp.vin is null or lp.vin = car))),
    '[]'::jsonb);
end
$$;

-- The Cal ID / CVN pairs of a calibration list ([{"module", "obd", "gm"}]),
-- sorted: module names follow the language of the program that read them, so
-- they take no part in the comparison.
create function private.calibration_identities(calibration jsonb) returns text[]
language sql immutable set search_path = ''
as $$
  select coalesce(array_agg(distinct coalesce(entry ->> 'calId', '') || '/' || coalesce(entry ->> 'cvn', '')
                            order by coalesce(entry ->> 'calId', '') || '/' || coalesce(entry ->> 'cvn', '')),
                  '{}')
  from jsonb_array_elements(coalesce(private.jlist(calibration), '[]')) as module,
       lateral (select jsonb_array_elements(coalesce(private.jlist(module -> 'obd'), '[]'))
                union all
                select jsonb_array_elements(coalesce(private.jlist(module -> 'gm'), '[]'))) as entries(entry)
  where jsonb_typeof(module) = 'object' and jsonb_typeof(entry) = 'object'
$$;

-- Whether the VIN is a car the shop tuned and whether the calibration read
-- now matches the reference. A customer learns only that ("qem",
-- "cal_match"); staff also get the record (label, tune, mode, date, owner,
-- the shop's note, so that an update starts from it and never wipes it) and,
-- when a reading is compared, the reference it was compared with, to see what
-- differs. A car flagged before any calibration was read takes this reading as
-- its reference.
create function public.qem_vehicle_status(p jsonb) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
  car text;
  found_car public.qem_vehicles;
  read_ids text[];
  reference_ids text[];
  answer jsonb;
begin
  perform private.require_object(p);
  car := private.jtext(p -> 'vin', 50);
  if car is null or car = '' then
    raise exception 'vin missing' using errcode = '22023';
  end if;
  select * into found_car from public.qem_vehicles v where v.vin = car;
  if not found then
    return jsonb_build_object('qem', false);
  end if;
  answer := jsonb_build_object('qem', true);
  if private.is_staff() then
    answer := answer || jsonb_build_object(
      'label', found_car.label, 'tune', found_car.tune, 'mode', found_car.mode,
      'tuned_at', to_char(found_car.tuned_at, 'YYYY-MM-DD'), 'owner_name', found_car.owner_name,
      'note', found_car.note);
  end if;
  read_ids := private.calibration_identities(p -> 'calibration');
  reference_ids := private.calibration_identities(found_car.calibration);
  if cardinality(read_ids) > 0 and cardinality(reference_ids) = 0 then
    update public.qem_vehicles set calibration = p -> 'calibration', updated_at = now() where vin = car;
  elsif cardinality(read_ids) > 0 then
    answer := answer || jsonb_build_object('cal_match', read_ids = reference_ids);
    if private.is_staff() then
      answer := answer || jsonb_build_object('reference', found_car.calibration);
    end if;
  end if;
  return answer;
end
$$;

-- Records a car the shop tuned, or updates its record (staff only). A member
-- sent empty or left out keeps what the record held: an update made without
-- the customer's name never wipes it. A calibration list sent becomes the
-- reference.
create function public.flag_qem_vehicle(p jsonb) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := private.caller();
  car text;
  car_mode text;
  tuned date;
begin
  if not private.is_staff() then
    raise exception 'permission denied: QEM staff only' using errcode = '42501';
  end if;
  perform private.require_object(p);
  car := private.jtext(p -> 'vin', 50);
  if car is null or char_length(car) <> 17 then
    raise exception 'vin must have 17 characters' using errcode = '22023';
  end if;
  car_mode := nullif(private.jtext(p -> 'mode', 20), '');
  if car_mode is not null and car_mode not in ('atelier', 'distance') then
    raise exception 'mode must be atelier or distance' using errcode = '22023';
  end if;
  if nullif(private.jtext(p -> 'tuned_at', 20), '') is not null then
    begin
      tuned := to_date(private.jtext(p -> 'tuned_at', 20), 'YYYY-MM-DD');
    exception when others then
      raise exception 'tuned_at must be a date (YYYY-MM-DD)' using errcode = '22007';
    end;
  end if;
  insert into public.qem_vehicles as v (vin, label, owner_name, tune, note, mode, tuned_at, calibration, flagged_by)
  values (car, nullif(private.jtext(p -> 'label', 200), ''), nullif(private.jtext(p -> 'owner_name', 200), ''),
          nullif(private.jtext(p -> 'tune', 200), ''), nullif(private.jtext(p -> 'note', 2000), ''),
          car_mode, tuned, private.jlist(p -> 'calibration'), uid)
  on conflict (vin) do update set
    label = coalesce(excluded.label, v.label),
    owner_name = coalesce(excluded.owner_name, v.owner_name),
    tune = coalesce(excluded.tune, v.tune),
    note = coalesce(excluded.note, v.note),
    mode = coalesce(excluded.mode, v.mode),
    tuned_at = coalesce(excluded.tuned_at, v.tuned_at),
    calibration = coalesce(excluded.calibration, v.calibration),
    flagged_by = excluded.flagged_by,
    updated_at = now();
  return jsonb_build_object('ok', true);
end
$$;

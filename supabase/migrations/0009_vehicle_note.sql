-- The shop's note on a tuned car is part of the record its staff see in the
-- program (and start from when they update it), so that an update never wipes
-- it. Staff keep the reference a reading was compared with (0008). A customer
-- still learns only "qem" and "cal_match". Replacing the
-- function keeps its owner and its grants.
create or replace function public.qem_vehicle_status(p jsonb) returns jsonb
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
